#include "model/generate/KvRhythmTemplates.h"
#include "model/core/KvScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
const char* const styleNames[] = { "house", "techhouse", "techno", "acid", "trance", "psy", "electro",
                                   "italo", "ebm", "melodic", "modular", "dubstep", "808" };

struct HitCase
{
    double time;
    bool accent;
    bool open;
};

void expectHits (const std::vector<RhythmHit>& hits, const std::vector<HitCase>& expected, const std::string& what)
{
    ASSERT_EQ (hits.size(), expected.size()) << what;
    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (hits[i].time, expected[i].time) << what << " hit " << i;
        EXPECT_EQ (hits[i].accent, expected[i].accent) << what << " hit " << i;
        EXPECT_EQ (hits[i].open, expected[i].open) << what << " hit " << i;
    }
}

std::vector<RhythmHit> hitsAt (std::initializer_list<double> times)
{
    std::vector<RhythmHit> hits;
    for (double t : times)
        hits.push_back ({ t, false, false });
    return hits;
}

// The normalised parameters of the Bass Hooks preset.
RhythmParams bassParams()
{
    RhythmParams p;
    p.baseNote = 36;
    p.scaleId = 4;
    p.pitchLow = 28;
    p.pitchHigh = 60;
    p.intensity = 0.68f;
    p.density = 0.74f;
    p.variation = 0.28f;
    p.syncopation = 0.78f;
    p.accent = 0.78f;
    p.gate = 0.76f;
    p.baseVelocity = 94;
    p.velocityJitter = 10;
    return normaliseRhythmParams (p);
}

// Whether two sources are at the same point of their sequence.
bool sameState (const RhythmRandom& a, const RhythmRandom& b) { return a.state == b.state; }
} // namespace

//==============================================================================
TEST (RhythmTables, TemplatesAreFourPerStyleInTableOrder)
{
    const auto& table = rhythmTemplateTable();
    std::set<std::string> names;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& t = table[i];
        EXPECT_EQ (t.style, (int) i / 4 + 1) << t.name;

        // Names are the style's name and the row within the style.
        const std::string expectedName = std::string (styleNames[i / 4]) + "_0" + std::to_string (i % 4 + 1);
        EXPECT_EQ (std::string (t.name), expectedName);
        names.insert (t.name);

        for (const char* pattern : { t.patternA, t.patternB })
        {
            ASSERT_EQ (std::strlen (pattern), 16u) << t.name;
            EXPECT_EQ (std::string (pattern).find_first_not_of ("Xx-O"), std::string::npos) << t.name;
        }
    }
    EXPECT_EQ (names.size(), 52u);

    for (int style = 1; style <= 13; ++style)
    {
        const auto rows = templatesOfStyle (style);
        ASSERT_EQ (rows.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ (rows[k], &table[(std::size_t) (style - 1) * 4 + k]);
    }
    EXPECT_TRUE (templatesOfStyle (0).empty());
    EXPECT_TRUE (templatesOfStyle (14).empty());

    // A few rows in full, spread over the table.
    EXPECT_STREQ (table[0].patternA, "--O---x---O---x-");
    EXPECT_STREQ (table[0].patternB, "--O---x-x-O-x-x-");
    EXPECT_STREQ (table[14].patternA, "Xx-xxx-xXxx--x-x");
    EXPECT_STREQ (table[14].patternB, "Xxxx-x-xx-xx-Xxx");
    EXPECT_STREQ (table[22].patternA, "-xXx-xxx-xXx-xxx");
    EXPECT_STREQ (table[41].patternB, "X-x---x-X-x---x-");
    EXPECT_STREQ (table[51].patternA, "O-----x---O-----");
    EXPECT_STREQ (table[51].patternB, "O--x----O------x");
}

TEST (RhythmTables, StyleProfiles)
{
    const auto& acid = rhythmStyleProfile (4);
    EXPECT_DOUBLE_EQ (acid.noteLength, 0.50);
    EXPECT_DOUBLE_EQ (acid.slideChance, 0.34);
    EXPECT_DOUBLE_EQ (acid.bendChance, 0.12);
    EXPECT_FALSE (acid.sustain);
    EXPECT_EQ (acid.evenMotif, (std::vector<std::int32_t> { 0, 12, 7, 3, 0, 2, 3, 7, 10, 12, 7, 2 }));
    EXPECT_EQ (acid.oddMotif, (std::vector<std::int32_t> { 0, 15, 19, 12, 10, 7, 3, 2, 12, 10, 7, 0 }));

    const auto& eightOhEight = rhythmStyleProfile (13);
    EXPECT_DOUBLE_EQ (eightOhEight.noteLength, 0.95);
    EXPECT_TRUE (eightOhEight.sustain);
    EXPECT_EQ (eightOhEight.evenMotif, (std::vector<std::int32_t> { 0, 0, 12, 7, 0, -5 }));

    // Exactly the slow styles hold their notes.
    for (int style = 1; style <= 13; ++style)
        EXPECT_EQ (rhythmStyleProfile (style).sustain, style == 10 || style == 12 || style == 13) << style;

    // Anything outside the thirteen styles plays techno.
    const auto& techno = rhythmStyleProfile (3);
    EXPECT_EQ (techno.evenMotif, (std::vector<std::int32_t> { 0, 0, 7, 0, 0, 12, 7, 0 }));
    for (int style : { 0, 14, -1, 1000 })
        EXPECT_EQ (&rhythmStyleProfile (style), &techno) << style;
}

TEST (RhythmTables, ScaleIntervalRows)
{
    const auto& table = scaleIntervalTable();
    EXPECT_TRUE (table[0].empty());
    for (const auto& scale : builtInScaleTable)
    {
        const std::vector<std::int32_t> offsets (scale.offsets.begin(), scale.offsets.end());
        EXPECT_EQ (table[scale.id], offsets) << scale.name;
        EXPECT_EQ (scaleIntervalsFor (scale.id), offsets) << scale.name;
    }

    EXPECT_EQ (scaleIntervalsFor (3), (std::vector<std::int32_t> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (scaleIntervalsFor (4), (std::vector<std::int32_t> { 0, 2, 3, 5, 7, 8, 10 }));
    EXPECT_EQ (scaleIntervalsFor (67), (std::vector<std::int32_t> { 0, 3, 5, 7, 8, 9, 10 }));

    // Row 0 is never handed out; user scales and nonsense ids read the chromatic row.
    const std::vector<std::int32_t> chromatic { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    for (int id : { 0, 68, 200, -3, 65536 })
        EXPECT_EQ (scaleIntervalsFor (id), chromatic) << id;
}

TEST (RhythmTables, IntensityListsDecideTheStyle)
{
    struct Case
    {
        float intensity;
        std::set<std::int32_t> styles;
    };
    const Case cases[] = {
        { 0.0f, { 1, 5, 10, 9, 13 } },
        { 0.34f, { 1, 5, 10, 9, 13 } },
        { 0.5f, { 2, 3, 7, 8, 11, 12 } },
        { 0.68f, { 2, 3, 7, 8, 11, 12 } }, // the Bass Hooks preset
        { 0.73f, { 3, 4, 6, 7, 11 } },
        { 1.0f, { 3, 4, 6, 7, 11 } },
    };
    for (const auto& c : cases)
    {
        std::set<std::int32_t> reached;
        for (std::uint32_t seed = 0; seed < 200; ++seed)
        {
            RhythmRandom random (seed);
            reached.insert (chooseRhythmStyle (c.intensity, random));
        }
        EXPECT_EQ (reached, c.styles) << c.intensity;
    }

    // One draw, taken modulo the list size, picks the entry in list order.
    RhythmRandom random (1), reference (1);
    const auto& middle = styleEnergyLists()[1];
    EXPECT_EQ (chooseRhythmStyle (0.5f, random), middle[reference.nextRaw() % middle.size()]);
    EXPECT_TRUE (sameState (random, reference));
}

//==============================================================================
TEST (RhythmPattern, ReadsHitsOnTheGrid)
{
    struct Case
    {
        const char* pattern;
        double grid;
        std::vector<HitCase> expected;
    };
    const Case cases[] = {
        { "--O---x---O---x-", 0.25, { { 0.5, true, true }, { 1.5, false, false }, { 2.5, true, true }, { 3.5, false, false } } },
        // Sixteenths go to whole beats; 3.5 rounds to 4.0, is clamped to 3.0 and merges with the open hit.
        { "--O---x---O---x-", 1.0, { { 1.0, true, true }, { 2.0, false, false }, { 3.0, true, true } } },
        { "--O---x---O---x-", 0.125, { { 0.5, true, true }, { 1.5, false, false }, { 2.5, true, true }, { 3.5, false, false } } },
        // Half a grid step rounds away from zero; the last step clamps to 4 - grid.
        { "xx-------------x", 0.5, { { 0.0, false, false }, { 0.5, false, false }, { 3.5, false, false } } },
        // A merge keeps the accent of one and the open flag of the other.
        { "Xo--xO----------", 1.0, { { 0.0, true, true }, { 1.0, true, true } } },
        { "o---------------", 0.25, { { 0.0, false, true } } },
        // Any other symbol is a rest; only the first 16 symbols count; a short pattern gives fewer steps.
        { "#.x_X* ----------", 0.25, { { 0.5, false, false }, { 1.0, true, false } } },
        { "x---------------XXXX", 0.25, { { 0.0, false, false } } },
        { "x-x", 0.25, { { 0.0, false, false }, { 0.5, false, false } } },
        { "----------------", 0.25, {} },
        { "", 0.25, {} },
    };
    for (const auto& c : cases)
        expectHits (parseRhythmPattern (c.pattern, c.grid), c.expected, std::string (c.pattern) + " @" + std::to_string (c.grid));
}

TEST (RhythmPattern, GridOutsideTheUsualValues)
{
    // No grid: times stay on sixteenths and are clamped to 4 - grid.
    expectHits (parseRhythmPattern ("x--------------x", 0.0), { { 0.0, false, false }, { 3.75, false, false } }, "grid 0");
    expectHits (parseRhythmPattern ("x--------------x", 2.0), { { 0.0, false, false }, { 2.0, false, false } }, "grid 2");
}

//==============================================================================
TEST (RhythmRandom, SplitMix64Outputs)
{
    // The plain SplitMix64 sequence from state 0.
    RhythmRandom zero (0);
    zero.state = 0;
    EXPECT_EQ (zero.nextRaw(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ (zero.nextRaw(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ (zero.nextRaw(), 0x06C45D188009454Full);

    // Seeding adds the golden constant once before the first step.
    RhythmRandom one (1);
    EXPECT_EQ (one.state, 1u + 0x9E3779B97F4A7C15ull);
    EXPECT_EQ (one.nextRaw(), 0xBEEB8DA1658EEC67ull);
    EXPECT_EQ (one.nextRaw(), 0xF893A2EEFB32555Eull);
    EXPECT_EQ (one.nextRaw(), 0x71C18690EE42C90Bull);

    RhythmRandom top (0xFFFFFFFFu);
    EXPECT_EQ (top.nextRaw(), 0x612043051340D3B4ull);
    EXPECT_EQ (top.nextRaw(), 0xEE4AC9FF47275E73ull);

    RhythmRandom unit (1);
    EXPECT_EQ (unit.nextUnit(), 0.7457817572627011);
    EXPECT_EQ (unit.nextUnit(), 0.9710027535867962);

    RhythmRandom pick (1);
    std::vector<std::uint64_t> picks;
    for (int i = 0; i < 5; ++i)
        picks.push_back (pick.pickIndex (7));
    EXPECT_EQ (picks, (std::vector<std::uint64_t> { 0, 1, 0, 5, 2 }));
}

TEST (RhythmRandom, WhichCallsDraw)
{
    RhythmRandom r (42), reference (42);

    // pickIndex of 0 or 1 answers 0 without a draw.
    EXPECT_EQ (r.pickIndex (1), 0u);
    EXPECT_EQ (r.pickIndex (0), 0u);
    EXPECT_TRUE (sameState (r, reference));

    // chance always draws, even when the answer is certain.
    EXPECT_FALSE (r.chance (0.0));
    EXPECT_FALSE (r.chance (-3.0));
    EXPECT_TRUE (r.chance (1.0));
    EXPECT_TRUE (r.chance (7.0));
    for (int i = 0; i < 4; ++i)
        reference.nextRaw();
    EXPECT_TRUE (sameState (r, reference));

    // chance (p) is u < p for the same draw.
    RhythmRandom a (9), b (9);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (a.chance (0.3), 0.3 > b.nextUnit());
}

//==============================================================================
TEST (RhythmMorph, ExtremeChances)
{
    const auto a = parseRhythmPattern ("X--x--x-X---x-x-", 0.25); // 0, .75, 1.5, 2, 3, 3.5
    const auto b = parseRhythmPattern ("O-x---x-X--x--xx", 0.25); // 0, .5, 1.5, 2, 2.75, 3.5, 3.75

    // q = 1: exactly the answer, flags included.
    RhythmRandom r1 (5);
    const auto all = morphBar (a, b, 1.7f, r1);
    ASSERT_EQ (all.size(), b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (all[i].time, b[i].time);
        EXPECT_EQ (all[i].accent, b[i].accent);
        EXPECT_EQ (all[i].open, b[i].open);
    }

    // q = 0: the first pattern unchanged, after one draw per hit of it missing from the answer (0.75 and
    // 3.0) and one per hit of the answer.
    RhythmRandom r0 (5), reference (5);
    const auto none = morphBar (a, b, -0.5f, r0);
    ASSERT_EQ (none.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (none[i].time, a[i].time);
        EXPECT_EQ (none[i].accent, a[i].accent);
        EXPECT_EQ (none[i].open, a[i].open);
    }
    for (int i = 0; i < 2 + 7; ++i)
        reference.nextRaw();
    EXPECT_TRUE (sameState (r0, reference));
}

TEST (RhythmMorph, HalfwayForFixedSeeds)
{
    const auto a = parseRhythmPattern ("X--x--x-X---x-x-", 0.25);
    const auto b = parseRhythmPattern ("X-x---x-X--x--xx", 0.25);

    RhythmRandom r3 (3);
    expectHits (morphBar (a, b, 0.5f, r3),
                { { 0.0, true, false }, { 0.5, false, false }, { 0.75, false, false }, { 1.5, false, false }, { 2.0, true, false }, { 3.0, false, false }, { 3.5, false, false } },
                "seed 3");
    RhythmRandom r4 (4);
    expectHits (morphBar (a, b, 0.5f, r4),
                { { 0.0, true, false }, { 0.5, false, false }, { 0.75, false, false }, { 1.5, false, false }, { 2.0, true, false }, { 2.75, false, false }, { 3.0, false, false }, { 3.5, false, false } },
                "seed 4");
}

TEST (RhythmMorph, EmptyBars)
{
    RhythmRandom r (1);
    const auto b = hitsAt ({ 1.0 });
    EXPECT_EQ (morphBar ({}, b, 0.0f, r).size(), 1u); // nothing survived: the answer
    EXPECT_EQ (morphBar (b, {}, 1.0f, r).size(), 1u); // both would be empty: the first pattern
    EXPECT_TRUE (morphBar ({}, {}, 0.5f, r).empty());
}

//==============================================================================
TEST (RhythmShape, TargetCounts)
{
    struct Case
    {
        int hits;
        double grid;
        float density, intensity;
        std::size_t expected;
    };
    const Case cases[] = {
        { 6, 0.25, 0.74f, 0.68f, 7 },   // 6 x 1.1052 = 6.63: one hit filled in
        { 16, 0.5, 0.74f, 0.68f, 8 },   // 17.7 rounds to 18, clamped to the 8 steps of a bar
        { 16, 0.25, 0.74f, 0.68f, 16 }, // full bar on its own grid
        { 12, 0.25, 0.74f, 0.68f, 13 }, // 13.26
        { 6, 0.25, 0.0f, 0.0f, 3 },     // 6 x 0.45 = 2.7
        { 5, 0.25, 0.0f, 0.0f, 2 },     // 2.25
        { 1, 0.25, 0.0f, 0.0f, 1 },     // 0.45 rounds to 0, at least one hit stays
        { 10, 1.0, 1.0f, 1.0f, 4 },     // four steps in a bar of whole beats
        { 8, 0.125, 1.0f, 1.0f, 11 },   // 8 x 1.35 = 10.8
    };
    for (const auto& c : cases)
    {
        auto p = bassParams();
        p.stepBeats = c.grid;
        p.density = c.density;
        p.intensity = c.intensity;

        // Times on sixteenths, so that any grid can hold them.
        std::vector<RhythmHit> hits;
        for (int i = 0; i < c.hits; ++i)
            hits.push_back ({ i * 0.25, false, false });
        RhythmRandom random (77);
        shapeBar (hits, 0, false, p, false, random);
        EXPECT_EQ (hits.size(), c.expected) << c.hits << " hits on " << c.grid;
        for (std::size_t i = 1; i < hits.size(); ++i)
            EXPECT_LT (hits[i - 1].time, hits[i].time);
        EXPECT_DOUBLE_EQ (hits.front().time, 0.0) << "the first hit stays";
    }
}

TEST (RhythmShape, ThinningNeverRemovesTheFirstHit)
{
    auto p = bassParams();
    p.density = 0.0f;
    p.intensity = 0.0f;
    // The first hit is the weakest (off the beat, plain); every other one is accented and open.
    std::vector<RhythmHit> hits { { 0.25, false, false } };
    for (double t : { 1.0, 2.0, 3.0, 3.5 })
        hits.push_back ({ t, true, true });
    for (std::uint32_t seed = 0; seed < 50; ++seed)
    {
        auto shaped = hits;
        RhythmRandom random (seed);
        shapeBar (shaped, 0, false, p, false, random);
        ASSERT_EQ (shaped.size(), 2u); // 5 x 0.45 = 2.25
        EXPECT_DOUBLE_EQ (shaped[0].time, 0.25);
    }

    // Down to a single hit: the first one.
    p.density = 0.0f;
    p.syncopation = 0.0f;
    std::vector<RhythmHit> beats = hitsAt ({ 0.0, 1.0, 2.0 });
    RhythmRandom random (1);
    shapeBar (beats, 0, false, p, false, random); // 3 x 0.45 = 1.35: one hit stays
    ASSERT_EQ (beats.size(), 1u);
    EXPECT_DOUBLE_EQ (beats[0].time, 0.0);
}

TEST (RhythmShape, EmptyBarGetsOneHit)
{
    const auto p = bassParams();
    for (bool odd : { false, true })
    {
        std::vector<RhythmHit> hits;
        RhythmRandom random (3);
        shapeBar (hits, odd ? 1 : 0, odd, p, false, random);
        ASSERT_EQ (hits.size(), 1u); // 1 x 1.1052 rounds to 1
        EXPECT_DOUBLE_EQ (hits[0].time, odd ? 0.5 : 0.0);
        EXPECT_TRUE (hits[0].accent);
        EXPECT_FALSE (hits[0].open);
    }
}

TEST (RhythmShape, FillingPrefersOffBeatsInSyncopatedStyles)
{
    auto p = bassParams();
    p.stepBeats = 0.5;
    p.density = 1.0f;
    p.intensity = 1.0f; // 3 x 1.35 rounds to 4: one hit is filled in
    const std::vector<double> freeTimes { 1.0, 2.0, 2.5, 3.0, 3.5 };
    const std::vector<double> offBeats { 2.5, 3.5 };

    std::set<double> plain, syncopated;
    for (std::uint32_t seed = 0; seed < 60; ++seed)
    {
        for (float syncopation : { 0.5f, 0.9f })
        {
            p.syncopation = syncopation;
            auto hits = hitsAt ({ 0.0, 0.5, 1.5 });
            RhythmRandom random (seed), reference (seed);
            shapeBar (hits, 0, false, p, false, random);
            ASSERT_EQ (hits.size(), 4u);

            // One draw over every free time; syncopated styles spend it and draw again over the off-beats.
            double expected = freeTimes[(std::size_t) reference.pickIndex (freeTimes.size())];
            if (syncopation > 0.55f)
                expected = offBeats[(std::size_t) reference.pickIndex (offBeats.size())];
            EXPECT_TRUE (sameState (random, reference));

            const auto added = std::find_if (hits.begin(), hits.end(), [] (const RhythmHit& h) {
                return h.time != 0.0 && h.time != 0.5 && h.time != 1.5;
            });
            ASSERT_NE (added, hits.end());
            EXPECT_DOUBLE_EQ (added->time, expected);
            (syncopation > 0.55f ? syncopated : plain).insert (added->time);
        }
    }
    EXPECT_EQ (syncopated, (std::set<double> (offBeats.begin(), offBeats.end())));
    EXPECT_EQ (plain, (std::set<double> (freeTimes.begin(), freeTimes.end())));
}

TEST (RhythmShape, FilledHitsOnTheFirstAndThirdBeatAreAccented)
{
    auto p = bassParams();
    p.stepBeats = 1.0;
    p.density = 1.0f;
    p.intensity = 1.0f; // 2 x 1.35 rounds to 3
    for (std::uint32_t seed = 0; seed < 20; ++seed)
    {
        auto offHalf = hitsAt ({ 1.0, 3.0 }); // free: 0 and 2
        RhythmRandom r1 (seed);
        shapeBar (offHalf, 0, false, p, false, r1);
        ASSERT_EQ (offHalf.size(), 3u);
        for (const auto& h : offHalf)
            EXPECT_EQ (h.accent, h.time == 0.0 || h.time == 2.0) << h.time;

        auto onHalf = hitsAt ({ 0.0, 2.0 }); // free: 1 and 3
        RhythmRandom r2 (seed);
        shapeBar (onHalf, 0, false, p, false, r2);
        ASSERT_EQ (onHalf.size(), 3u);
        for (const auto& h : onHalf)
            EXPECT_FALSE (h.accent) << h.time;
    }
}

TEST (RhythmShape, NudgesOnlyFromTheThirdBar)
{
    // Seven hits on half beats stay seven (7 x 0.9324 = 6.53), and the preset's intensity allows no
    // pickup, so the nudges are the only draws: two tries of chance 0.76.
    auto p = bassParams();
    p.density = 0.5f;
    p.variation = 1.0f;
    const auto start = hitsAt ({ 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0 });

    for (int bar : { 0, 1 })
    {
        auto hits = start;
        RhythmRandom random (11), reference (11);
        shapeBar (hits, bar, bar % 2 == 1, p, true, random);
        EXPECT_TRUE (sameState (random, reference)) << "bar " << bar;
        expectHits (hits, { { 0.0, false, false }, { 0.5, false, false }, { 1.0, false, false }, { 1.5, false, false }, { 2.0, false, false }, { 2.5, false, false }, { 3.0, false, false } },
                    "bar " + std::to_string (bar));
    }

    std::set<double> reached;
    for (std::uint32_t seed = 0; seed < 100; ++seed)
    {
        auto hits = start;
        RhythmRandom random (seed);
        shapeBar (hits, 2, false, p, true, random);
        ASSERT_EQ (hits.size(), start.size());
        EXPECT_DOUBLE_EQ (hits[0].time, 0.0) << "the first hit is never moved";
        for (const auto& h : hits)
        {
            EXPECT_EQ (std::fmod (h.time, 0.25), 0.0); // one grid step at a time
            reached.insert (h.time);
        }
    }
    EXPECT_TRUE (reached.count (0.25) && reached.count (3.25) && reached.count (1.75));
}

TEST (RhythmShape, DroppedNudgesStillDraw)
{
    // Whole beats, every grid time taken: each nudge lands on a hit or at 4.0 and is dropped.
    auto p = bassParams();
    p.stepBeats = 1.0;
    p.density = 0.5f;
    p.variation = 1.0f;
    for (std::uint32_t seed = 0; seed < 30; ++seed)
    {
        auto hits = hitsAt ({ 0.0, 1.0, 2.0, 3.0 }); // 4 x 0.9324 = 3.73: target 4
        RhythmRandom random (seed), reference (seed);
        shapeBar (hits, 3, true, p, true, random);
        expectHits (hits, { { 0.0, false, false }, { 1.0, false, false }, { 2.0, false, false }, { 3.0, false, false } },
                    "seed " + std::to_string (seed));

        for (int tries = 0; tries < 2; ++tries)
            if ((0.68f * 0.75 + 0.25) * 1.0f > reference.nextUnit())
            {
                reference.pickIndex (3);
                reference.nextUnit();
            }
        EXPECT_TRUE (sameState (random, reference)) << "seed " << seed;
    }

    // A single hit is never nudged and spends nothing.
    auto single = hitsAt ({ 0.0 });
    RhythmRandom random (5), reference (5);
    shapeBar (single, 4, false, bassParams(), false, random);
    EXPECT_TRUE (sameState (random, reference));
}

TEST (RhythmShape, PickupsOnlyOnCoarseGridsInEnergeticLines)
{
    auto p = bassParams();
    p.intensity = 0.9f;
    p.density = 0.9f; // 1 x 1.26 stays one hit

    struct Case
    {
        double grid;
        bool allowed;
        float intensity;
        bool draws;
    };
    const Case cases[] = {
        { 0.25, true, 0.9f, true },
        { 0.5, true, 0.9f, true },
        { 0.125, true, 0.9f, false }, // too fine a grid
        { 0.25, false, 0.9f, false }, // not allowed by the caller
        { 0.25, true, 0.72f, false }, // not above 0.72
    };
    for (const auto& c : cases)
    {
        p.stepBeats = c.grid;
        p.intensity = c.intensity;
        auto hits = hitsAt ({ 0.0 });
        RhythmRandom random (8), reference (8);
        shapeBar (hits, 0, false, p, c.allowed, random);
        if (c.draws)
            reference.nextUnit();
        EXPECT_TRUE (sameState (random, reference)) << c.grid << ' ' << c.allowed << ' ' << c.intensity;
        EXPECT_EQ (hits.size(), 1u); // the only hit sits at 0: no room before it
    }

    // With room before the hits, a pickup lands an eighth of a beat early, plain.
    p.stepBeats = 0.25;
    p.intensity = 1.0f; // chance 0.195
    p.density = 0.6f;   // 2 x 1.062 rounds to 2
    int added = 0;
    for (std::uint32_t seed = 0; seed < 200; ++seed)
    {
        auto hits = hitsAt ({ 0.0, 2.0 });
        hits[1].accent = true;
        RhythmRandom random (seed);
        shapeBar (hits, 0, false, p, true, random);
        if (hits.size() == 3)
        {
            ++added;
            expectHits (hits, { { 0.0, false, false }, { 1.875, false, false }, { 2.0, true, false } }, "pickup");
        }
    }
    EXPECT_GT (added, 20);
    EXPECT_LT (added, 70);
}

TEST (RhythmShape, WholeBarsForFixedSeeds)
{
    // An energetic, varied third bar: thinning, filling, two nudges and a pickup chance.
    auto p = bassParams();
    p.intensity = 0.9f;
    p.density = 0.9f;
    p.variation = 0.9f;
    p.syncopation = 0.9f;
    p = normaliseRhythmParams (p);
    const auto techno = parseRhythmPattern ("X-x-xx-xX-x-x-xx", 0.25);

    auto five = techno;
    RhythmRandom r5 (5);
    shapeBar (five, 2, false, p, true, r5);
    expectHits (five, { { 0.0, true, false }, { 0.5, false, false }, { 0.75, false, false }, { 1.0, false, false }, { 1.25, false, false }, { 1.5, false, false }, { 1.75, false, false }, { 2.0, true, false }, { 2.5, false, false }, { 3.0, false, false }, { 3.25, false, false }, { 3.5, false, false }, { 3.75, false, false } },
                "seed 5");

    auto six = techno;
    RhythmRandom r6 (6);
    shapeBar (six, 2, false, p, true, r6);
    expectHits (six, { { 0.0, true, false }, { 0.25, false, false }, { 0.5, false, false }, { 0.75, false, false }, { 1.0, false, false }, { 1.25, false, false }, { 1.75, false, false }, { 2.0, true, false }, { 2.25, false, false }, { 2.5, false, false }, { 3.0, false, false }, { 3.5, false, false }, { 3.75, false, false } },
                "seed 6");
}

//==============================================================================
TEST (RhythmParams, Normalisation)
{
    struct Case
    {
        double stepIn, stepOut, loopIn, loopOut;
    };
    const Case cases[] = {
        { 0.25, 0.25, 8.0, 8.0 },
        { 0.5, 0.5, 16.0, 16.0 },
        { 8.0 / 24.0, 0.25, 7.3, 7.3125 }, // 7.3 x 16 = 116.8
        { 0.375, 0.5, 0.01, 0.0625 },      // equal distance: the earlier grid wins; at least a sixteenth
        { 0.1875, 0.25, 0.03125, 0.0625 }, // half a sixteenth rounds away from zero
        { 0.05, 0.125, -1.0, 8.0 },
        { 3.0, 1.0, 0.0, 8.0 },
        { 0.0, 0.25, std::nan (""), 8.0 },
        { -0.5, 0.25, HUGE_VAL, 8.0 },
        { std::nan (""), 0.25, 12.04, 12.0625 },
    };
    for (const auto& c : cases)
    {
        RhythmParams p;
        p.stepBeats = c.stepIn;
        p.loopBeats = c.loopIn;
        const auto n = normaliseRhythmParams (p);
        EXPECT_EQ (n.stepBeats, c.stepOut) << c.stepIn;
        EXPECT_EQ (n.loopBeats, c.loopOut) << c.loopIn;
    }

    RhythmParams p;
    p.baseNote = 200;
    p.pitchLow = 90;
    p.pitchHigh = 20;
    p.intensity = 1.5f;
    p.density = -0.2f;
    p.gate = 1.4f;
    p.baseVelocity = 0;
    p.velocityJitter = 300;
    auto n = normaliseRhythmParams (p);
    EXPECT_EQ (n.baseNote, 127);
    EXPECT_EQ (n.pitchLow, 20);
    EXPECT_EQ (n.pitchHigh, 90);
    EXPECT_EQ (n.intensity, 1.0f);
    EXPECT_EQ (n.density, 0.0f);
    EXPECT_EQ (n.gate, 1.0f);
    EXPECT_EQ (n.baseVelocity, 1);
    EXPECT_EQ (n.velocityJitter, 126);

    p.pitchLow = 300;
    p.pitchHigh = -4;
    p.baseVelocity = 400;
    p.velocityJitter = -3;
    n = normaliseRhythmParams (p);
    EXPECT_EQ (n.pitchLow, 0);
    EXPECT_EQ (n.pitchHigh, 127);
    EXPECT_EQ (n.baseVelocity, 127);
    EXPECT_EQ (n.velocityJitter, 0);
}
