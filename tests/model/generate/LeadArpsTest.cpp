/*
 * Tests the lead arp style from its tables up to notes written into a riff. A preset gives a grid
 * and a harmony; an arp type picks degrees and a rhythm for the first half, a variant gives the
 * second half, and both are rendered to events in beats, cleaned of overlaps and converted to
 * notes in hundredths of a riff step. The random engine is passed through these steps, so the
 * number and order of draws is part of the result; several tests run a second engine alongside and
 * compare states. Fixed-seed lists and checks over many seeds cover the whole path.
 */
#include "model/generate/GenreNoteChecks.h"
#include "model/generate/GenreRiffFixture.h"
#include "model/generate/GenreTestPresets.h"
#include "model/generate/KvLeadArpsPatterns.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

using genretest::expectGolden;
using genretest::leadArpsPreset;

namespace
{
// Gives a braced list its type and wraps it in a call. The parentheses matter inside EXPECT_EQ:
// the preprocessor splits macro arguments at commas that only braces enclose.
ArpRhythm rhythm (std::initializer_list<ArpRhythmStep> entries) { return ArpRhythm (entries); }

// Two whole bars and no tail step, which is enough for the helpers that look at a single bar.
ArpConfig configWithBar (int barSteps)
{
    ArpConfig c;
    c.barSteps = barSteps;
    c.totalSteps = barSteps * 2;
    return c;
}

// Lists the pitches of a built-in scale in ascending order, limited to 0 to 127 whatever the range
// asks for. The check over many seeds uses a binary search on the result and so depends on that
// order.
std::vector<int> scalePitchesOf (std::uint16_t scaleId, int root, int low, int high)
{
    // Scale ids start at 1 and the table at 0, so id 3 reads entry 2. Id 0 and ids past the table
    // must not get here, as there is no range check.
    const auto& offsets = builtInScaleTable[(size_t) scaleId - 1].offsets;
    std::vector<int> pitches;
    // The remainder of a negative number is negative in C++, hence the added 12 in the test: pitch
    // 0 with root 2 gives -2, then 10, the semitones from D up to C.
    for (int p = std::max (low, 0); p <= std::min (high, 127); ++p)
        if (offsets.count ((std::uint8_t) (((p - root) % 12 + 12) % 12)) != 0)
            pitches.push_back (p);
    return pitches;
}

// The root is a pitch class, 0 for C. It is not derived from the preset's base note, so a preset
// in another key has to pass it, as the D major case does with 2.
std::vector<int> pitchesFor (const KvGenerationPreset& p, int root = 0)
{
    return scalePitchesOf (p.scaleId, root, p.pitchLow, p.pitchHigh);
}

// Runs the whole path from preset to notes with a new engine, so equal presets give equal notes in
// whatever order the tests run. The preset's seed is used here only to build that engine.
std::vector<ArticulatedNote> generateNotes (const KvGenerationPreset& p, const std::vector<int>& pitches)
{
    KvGenreEngine engine (p.seed);
    return leadArpsNotesFromEvents (buildLeadArpsEvents (p, engine, pitches));
}
} // namespace

//==============================================================================
// Tables, checked row by row against the published values.

TEST (LeadArpsTables, RhythmFormsSpotChecks)
{
    struct Case
    {
        int table;
        bool longForm;
        size_t size;
        // Three samples per form, each as step, length in steps, weight. The first and last entry
        // together with the size pin the ends of the table, and the inner one guards the middle.
        ArpRhythmStep first, inner, last;
        size_t innerIndex;
    };
    const Case cases[] = {
        { 1, false, 5, { 0, 1, 0.74f }, { 2, 2, 0.86f }, { 6, 2, 0.90f }, 2 },
        { 1, true, 10, { 0, 1, 0.72f }, { 6, 2, 0.74f }, { 14, 2, 0.78f }, 4 },
        { 2, false, 3, { 0, 3, 0.84f }, { 3, 2, 0.72f }, { 6, 2, 0.88f }, 1 },
        { 2, true, 7, { 0, 3, 0.82f }, { 9, 2, 0.76f }, { 14, 2, 0.78f }, 3 },
        { 3, false, 3, { 0, 2, 0.80f }, { 4, 2, 0.88f }, { 6, 2, 0.72f }, 1 },
        { 3, true, 5, { 0, 2, 0.80f }, { 5, 1, 0.76f }, { 12, 2, 0.74f }, 2 },
        { 4, false, 3, { 0, 3, 0.88f }, { 3, 3, 0.92f }, { 6, 2, 0.82f }, 1 },
        { 4, true, 7, { 0, 3, 0.90f }, { 11, 1, 0.78f }, { 14, 2, 0.88f }, 4 },
        { 5, false, 6, { 1, 1, 0.70f }, { 4, 2, 0.88f }, { 7, 1, 0.82f }, 3 },
        { 5, true, 11, { 1, 1, 0.68f }, { 10, 1, 0.76f }, { 14, 2, 0.88f }, 7 },
        { 6, false, 4, { 0, 1, 0.94f }, { 4, 1, 0.92f }, { 6, 1, 0.84f }, 2 },
        { 6, true, 8, { 0, 1, 0.96f }, { 6, 1, 0.98f }, { 15, 1, 0.82f }, 3 },
        { 7, false, 5, { 0, 1, 0.74f }, { 3, 1, 0.84f }, { 7, 1, 0.78f }, 2 },
        { 7, true, 11, { 0, 1, 0.74f }, { 13, 1, 0.92f }, { 15, 1, 0.78f }, 8 },
        { 8, false, 4, { 0, 1, 0.96f }, { 4, 2, 0.94f }, { 6, 2, 0.88f }, 2 },
        { 8, true, 6, { 0, 1, 0.96f }, { 8, 1, 0.88f }, { 12, 2, 0.92f }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("R" + std::to_string (c.table) + (c.longForm ? " long" : " short"));
        const auto& t = arpRhythmTable (c.table, c.longForm);
        // Has to stop the form's checks on a wrong size, because t[c.innerIndex] below is read
        // without a range check.
        ASSERT_EQ (t.size(), c.size);
        EXPECT_EQ (t.front(), c.first);
        EXPECT_EQ (t[c.innerIndex], c.inner);
        EXPECT_EQ (t.back(), c.last);
        // Every form is already in normalised shape: ascending, distinct steps, no overlaps.
        EXPECT_EQ (normalizeArpRhythm (t, c.longForm ? 16 : 8), t);
    }
}

// The outer list is indexed by arp type. Degrees count scale steps from 0, so 7 is the root an
// octave up in a seven-note scale, and a list may go back to a degree it has already used.
TEST (LeadArpsTables, DegreeLists)
{
    const std::vector<std::vector<int>> expected = {
        { 0, 2, 4, 7, 6, 4, 3, 4, 6, 7 },
        { 0, 2, 4, 5, 4, 2, 1, 2, 4 },
        { 0, 2, 4, 5, 4, 2, 1 },
        { 0, 4, 2, 5, 4, 1, 2, 0 },
        { 0, 7, 4, 5, 2, 4, 0, 7 },
        { 0, 2, 4, 2, 1, 0 },
        { 0, 2, 4, 6, 4, 5, 4, 2 },
        { 0, 2, 4, 6, 7, 5, 4, 2 },
        { 0, 0, 4, 6, 4, 7, 4, 0 },
    };
    // Runs to numArpTypes, so a new type needs its row in the list above, or this loop reads past
    // the end.
    for (int type = 0; type < numArpTypes; ++type)
        EXPECT_EQ (arpDegreeList (type), expected[(size_t) type]) << "arp type " << type;
}

// Bars of up to 8 steps take the short form and longer ones the long form; 8 and 9 below sit on
// the two sides of that border. Either form is then cut to the bar.
TEST (LeadArpsTables, BarChoosesFormAndCutsAtItsEnd)
{
    // Bar of 8: short form, unchanged.
    EXPECT_EQ (arpRhythmOfBar (1, configWithBar (8)), arpRhythmTable (1, false));

    // Bar of 9: long form, entries from step 9 on dropped, the last kept one cut at the bar's end.
    EXPECT_EQ (arpRhythmOfBar (1, configWithBar (9)),
               rhythm ({ { 0, 1, 0.72f }, { 1, 1, 0.70f }, { 2, 2, 0.86f }, { 5, 1, 0.82f }, { 6, 2, 0.74f }, { 8, 1, 0.68f } }));

    // Bar of 7: short form, (6, 2) cut to one step.
    EXPECT_EQ (arpRhythmOfBar (1, configWithBar (7)),
               rhythm ({ { 0, 1, 0.74f }, { 1, 1, 0.70f }, { 2, 2, 0.86f }, { 5, 1, 0.82f }, { 6, 1, 0.90f } }));

    // Long R2 in a bar of 13: (12, 2) becomes (12, 1), (14, 2) goes.
    const auto r2 = arpRhythmOfBar (2, configWithBar (13));
    // Long R2 has 7 entries and loses one. The size check also protects back() on the next line
    // from an empty rhythm.
    ASSERT_EQ (r2.size(), 6u);
    // The weight stays 0.86 although the length is cut: trimming changes lengths only, so accents
    // and velocities are not affected by the bar's end.
    EXPECT_EQ (r2.back(), (ArpRhythmStep { 12, 1, 0.86f }));
}

//==============================================================================
// Pure helpers.

TEST (LeadArpsHelpers, NormalizeArpRhythm)
{
    struct Case
    {
        const char* what;
        ArpRhythm in;
        // First step that is no longer allowed: with 8, steps 0 to 7 remain and a note may last up
        // to the start of step 8.
        int limit;
        ArpRhythm out;
    };
    // Moving an entry does not shorten it: in the case with a negative step, (-3, 2) becomes (0,
    // 2) and not a note that ends at -1. It then beats the entry already on step 0 by weight, 0.95
    // against 0.7, and its two steps just reach the next entry at 2.
    const Case cases[] = {
        { "two entries on one step keep the heavier",
          { { 2, 1, 0.7f }, { 2, 3, 0.9f } },
          16,
          { { 2, 3, 0.9f } } },
        { "equal weights keep the earliest",
          { { 4, 1, 0.8f }, { 4, 2, 0.8f } },
          16,
          { { 4, 1, 0.8f } } },
        { "unsorted input comes out by step",
          { { 9, 1, 0.5f }, { 1, 1, 0.6f }, { 5, 1, 0.7f } },
          16,
          { { 1, 1, 0.6f }, { 5, 1, 0.7f }, { 9, 1, 0.5f } } },
        { "a note running into the next is cut where the next starts",
          { { 0, 4, 0.8f }, { 3, 2, 0.7f } },
          16,
          { { 0, 3, 0.8f }, { 3, 2, 0.7f } } },
        { "entries at or past the limit are dropped, the rest cut at it",
          { { 5, 4, 0.8f }, { 8, 1, 0.9f }, { 12, 1, 0.9f } },
          8,
          { { 5, 3, 0.8f } } },
        { "lengths below one become one",
          { { 0, 0, 0.8f }, { 3, -2, 0.7f } },
          16,
          { { 0, 1, 0.8f }, { 3, 1, 0.7f } } },
        { "negative steps count as step 0 and then compete for it",
          { { -3, 2, 0.95f }, { 0, 1, 0.7f }, { 2, 1, 0.6f } },
          16,
          { { 0, 2, 0.95f }, { 2, 1, 0.6f } } },
        { "a limit of 0 leaves nothing", { { 0, 1, 0.8f } }, 0, {} },
        { "an empty rhythm stays empty", {}, 16, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (normalizeArpRhythm (c.in, c.limit), c.out) << c.what;
}

TEST (LeadArpsHelpers, ShiftArpRhythm)
{
    const auto r3 = arpRhythmTable (3, false); // (0,2) (4,2) (6,2)
    // The last entry moves from 6 to 7 and its second step would pass the bar's end at 8, so it is
    // cut to one step.
    EXPECT_EQ (shiftArpRhythm (r3, 1, 8), rhythm ({ { 1, 2, 0.80f }, { 5, 2, 0.88f }, { 7, 1, 0.72f } }));
    // +2 pushes the last entry onto the bar's end: it is dropped.
    EXPECT_EQ (shiftArpRhythm (r3, 2, 8), rhythm ({ { 2, 2, 0.80f }, { 6, 2, 0.88f } }));
    // Back by 4: the first two collide on step 0 and the heavier one stays.
    EXPECT_EQ (shiftArpRhythm (r3, -4, 8), rhythm ({ { 0, 2, 0.88f }, { 2, 2, 0.72f } }));
}

// The list is repeated from its start until the wanted length is reached. An empty list has
// nothing to repeat and gives an empty result for a positive length too, so a caller can't count
// on getting the length it asked for.
TEST (LeadArpsHelpers, CycleToLength)
{
    const std::vector<int> list { 3, 1, 4 };
    EXPECT_EQ (cycleToLength (list, 7), (std::vector<int> { 3, 1, 4, 3, 1, 4, 3 }));
    EXPECT_EQ (cycleToLength (list, 2), (std::vector<int> { 3, 1 }));
    EXPECT_TRUE (cycleToLength (list, 0).empty());
    EXPECT_TRUE (cycleToLength (list, -5).empty());
    EXPECT_TRUE (cycleToLength (std::vector<int> {}, 5).empty());
}

TEST (LeadArpsHelpers, SecondHalfDegreesByVariant)
{
    // Five entries, fewer than most counts below, so the variants that work from this list have to
    // start it again from the beginning.
    const ArpDegrees first { 0, 2, 4, 7, 6 };
    struct Case
    {
        int variant;
        int count;
        ArpDegrees expected;
    };
    // Trace of variant 0: seven entries of the repeated list are 0, 2, 4, 7, 6, 0, 2; positions 0,
    // 3 and 6 go up by one, giving 1, 2, 4, 8, 6, 0, 3, and the last is then replaced by 0.
    // Variant 4 adds 7 instead. In variant 5 a negative result becomes 0: 4 - 6 = -2 gives the
    // leading 0.
    const Case cases[] = {
        { 0, 7, { 1, 2, 4, 8, 6, 0, 0 } }, // +1 on every third entry, then the closing 0
        { 1, 15, { 2, 4, 6, 7, 6, 4, 3, 2, 4, 5, 4, 2, 0, 2, 0 } },
        { 2, 6, { 1, 3, 5, 8, 5, 0 } }, // +1 up to count / 2, −1 after
        { 3, 9, { 7, 6, 4, 3, 2, 1, 0, 7, 0 } },
        { 4, 5, { 7, 9, 11, 14, 0 } },
        { 5, 7, { 0, 0, 0, 2, 4, 0, 0 } }, // 4 − the first half read backwards: 6, 7, 4, 2, 0, 6, ...
        { 6, 8, { 0, 4, 7, 6, 4, 2, 0, 0 } },
        { 7, 6, { 4, 2, 0, 0, 0, 0 } },
        { 8, 8, { 0, 7, 4, 7, 6, 4, 0, 0 } },
        { 9, 9, { 4, 7, 6, 4, 2, 4, 7, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (buildSecondArpDegrees (first, c.variant, c.count), c.expected) << "variant " << c.variant;

    // Variant 5 mirrors the first half: its first entry comes from the first half's last entry.
    EXPECT_EQ (buildSecondArpDegrees ({ 1, 3 }, 5, 3), (ArpDegrees { 1, 3, 0 }));

    // An empty first half reads as degree 0 everywhere.
    EXPECT_EQ (buildSecondArpDegrees ({}, 4, 3), (ArpDegrees { 7, 7, 0 }));
    // Variant 5 subtracts from 4, so a missing degree read as 0 gives 4, while variant 4 above
    // gives 0 + 7 = 7. Both still close on 0.
    EXPECT_EQ (buildSecondArpDegrees ({}, 5, 3), (ArpDegrees { 4, 4, 0 }));
    // With a count of 0 there is no last entry to set to 0, so the result has to stay empty.
    EXPECT_TRUE (buildSecondArpDegrees (first, 3, 0).empty());

    // The second half closes on the root in each variant, even with a count of 1, where the
    // closing 0 is the only entry. Code that adds a variant has to keep this.
    for (int variant = 0; variant < numArpVariants; ++variant)
        for (int count = 1; count < 20; ++count)
            EXPECT_EQ (buildSecondArpDegrees (first, variant, count).back(), 0);
}

TEST (LeadArpsHelpers, SecondHalfRhythmByVariant)
{
    const auto config = configWithBar (16);
    KvGenerationPreset preset = leadArpsPreset (1);
    const ArpRhythm first = arpRhythmOfBar (3, config);

    // Variants 1, 6, 8 and 9 take a rhythm table of their own and ignore the first half, while
    // variant 2 moves the first half one step later.
    EXPECT_EQ (buildSecondArpRhythm (first, 1, config, preset), arpRhythmOfBar (5, config));
    EXPECT_EQ (buildSecondArpRhythm (first, 2, config, preset), shiftArpRhythm (first, 1, 16));
    EXPECT_EQ (buildSecondArpRhythm (first, 6, config, preset), arpRhythmOfBar (4, config));
    EXPECT_EQ (buildSecondArpRhythm (first, 8, config, preset), arpRhythmOfBar (6, config));
    EXPECT_EQ (buildSecondArpRhythm (first, 9, config, preset), arpRhythmOfBar (8, config));
    // These variants repeat the first half's rhythm. If that is empty they fall back to table 2,
    // so an empty first half does not silence the second.
    for (int variant : { 0, 3, 4, 7 })
    {
        EXPECT_EQ (buildSecondArpRhythm (first, variant, config, preset), first);
        EXPECT_EQ (buildSecondArpRhythm ({}, variant, config, preset), arpRhythmOfBar (2, config));
    }

    // Variant 5 is the one here that looks at the preset: at density 0.6 it takes the busier table
    // 5, at 0.5 table 2. The value 0.6 itself is already on the dense side.
    preset.density = 0.6f;
    EXPECT_EQ (buildSecondArpRhythm (first, 5, config, preset), arpRhythmOfBar (5, config));
    preset.density = 0.5f;
    EXPECT_EQ (buildSecondArpRhythm (first, 5, config, preset), arpRhythmOfBar (2, config));
}

//==============================================================================
// Seeded picks.

TEST (LeadArpsPicks, WeightedPickFollowsTheWeights)
{
    // Negative weights count as 0 and are never chosen (except for a draw of exactly 0).
    const float weights[] = { -1.0f, 1.0f, 3.0f };
    KvGenreEngine engine (5);
    int counts[3] = {};
    // The usable weights add up to 1 + 3 = 4, so the expected shares are 1/4 and 3/4. With 20000
    // draws the standard deviation is about 0.003, well inside the tolerance of 0.015, and the
    // fixed seed makes the counts repeatable.
    for (int i = 0; i < 20000; ++i)
        ++counts[pickArpWeighted (weights, 3, engine)];
    EXPECT_EQ (counts[0], 0);
    EXPECT_NEAR (counts[1] / 20000.0, 0.25, 0.015);
    EXPECT_NEAR (counts[2] / 20000.0, 0.75, 0.015);

    // All weights 0: t is 0 and the first index reaches it.
    const float zeros[] = { 0.0f, 0.0f };
    EXPECT_EQ (pickArpWeighted (zeros, 2, engine), 0);
}

TEST (LeadArpsPicks, ArpTypeAndVariantTakeOneOutputEach)
{
    // Variants each type may take; the row is the type. A set is enough, since the shares are not
    // checked here, only which variants turn up.
    const std::set<int> allowed[numArpTypes] = {
        { 0, 4 },
        { 2, 0 },
        { 1, 2 },
        { 6, 3 },
        { 8, 4 },
        { 7, 2 },
        { 1, 3 },
        { 3, 5 },
        { 4, 9, 1, 6, 8 },
    };
    const auto preset = leadArpsPreset (1);
    std::set<int> typesSeen;
    std::set<int> variantsSeen[numArpTypes];

    for (std::uint32_t seed = 1; seed <= 3000; ++seed)
    {
        KvGenreEngine engine (seed);
        // A twin engine with the same seed. After each pick it is moved on by one output, and
        // equal states then prove that the pick used exactly one. A pick that used two would still
        // return a plausible value but shift the rest of the riff.
        KvGenreEngine reference (seed);

        const int type = pickArpType (preset, engine);
        reference.discard (1);
        ASSERT_TRUE (engine == reference);
        // The range is checked with ASSERT because the type indexes allowed and variantsSeen
        // below.
        ASSERT_GE (type, 0);
        ASSERT_LT (type, numArpTypes);
        typesSeen.insert (type);

        const int variant = pickArpVariant (type, preset, engine);
        reference.discard (1);
        ASSERT_TRUE (engine == reference);
        ASSERT_EQ (allowed[type].count (variant), 1u) << "type " << type << " variant " << variant;
        variantsSeen[type].insert (variant);
    }

    // Checks the other direction: each type, and each allowed variant of each type, came up at
    // least once in the 3000 seeds, so none of them is unreachable.
    EXPECT_EQ (typesSeen.size(), (size_t) numArpTypes);
    for (int type = 0; type < numArpTypes; ++type)
        EXPECT_EQ (variantsSeen[type], allowed[type]) << "type " << type;
}

TEST (LeadArpsPicks, VariantOfTypeFourLeansOnIntensity)
{
    // Type 4 takes variant 8 when intensity * 0.2 + 0.55 beats the draw: at intensity 1 that is 0.75.
    auto preset = leadArpsPreset (1);
    preset.intensity = 1.0f;
    int eights = 0;
    for (std::uint32_t seed = 1; seed <= 4000; ++seed)
    {
        KvGenreEngine engine (seed);
        eights += pickArpVariant (4, preset, engine) == 8 ? 1 : 0;
    }
    // The standard deviation of the share over 4000 seeds is about 0.007, so 0.025 leaves room for
    // chance, yet a fixed share of 0.55 that ignored intensity would fail.
    EXPECT_NEAR (eights / 4000.0, 0.75, 0.025);
}

TEST (LeadArpsPicks, DegreesRotateOnlyByZeroToTwo)
{
    for (int type = 0; type < numArpTypes; ++type)
    {
        const auto& list = arpDegreeList (type);
        int rotated = 0;
        for (std::uint32_t seed = 1; seed <= 400; ++seed)
        {
            KvGenreEngine engine (seed);
            // 23 is more than twice the longest list, which has 10 entries, so the rotated list
            // has to be repeated. The loop below rebuilds the three possible results, for
            // rotations by 0, 1 and 2, and compares each in full.
            const auto degrees = buildArpDegrees (type, 23, engine);
            ASSERT_EQ (degrees.size(), 23u);

            bool matched = false;
            for (int k = 0; k <= 2 && ! matched; ++k)
            {
                auto r = list;
                // The rotation comes before the repetition. Type 5 turned by one reads 2, 4, 2, 1,
                // 0, 0 and then starts again at 2; the list keeps its entries and only its
                // starting point moves.
                std::rotate (r.begin(), r.begin() + k, r.end());
                if (degrees == cycleToLength (r, 23))
                {
                    matched = true;
                    rotated += k > 0 ? 1 : 0;
                }
            }
            ASSERT_TRUE (matched) << "type " << type << " seed " << seed;
        }
        // Rotation happens with probability 0.25 and then by 1 or 2 two times in three.
        EXPECT_GT (rotated, 20) << "type " << type;
        // The expected count is 400 * 0.25 * 2/3, about 67. The wide limits of 20 and 110 catch a
        // rotation that is missing or happens far too often, not a small change of the odds.
        EXPECT_LT (rotated, 110) << "type " << type;
    }
}

TEST (LeadArpsPicks, FirstHalfRhythmIsOneOfTheTypesCandidates)
{
    const auto config = configWithBar (16);
    auto preset = leadArpsPreset (1); // density 0.74, syncopation 0.62: no thinning, no extra, no shift
    const auto bar = [&config] (int t) { return arpRhythmOfBar (t, config); };
    // The row is the type, and the order inside a row matters: the draw is an index into it, so
    // reordering the candidates would change riffs even though the same rhythms remain available.
    const std::vector<ArpRhythm> candidates[numArpTypes] = {
        { bar (1), bar (2), bar (8) },
        { bar (2), bar (4), bar (3) },
        { bar (3), shiftArpRhythm (bar (3), 1, 16), bar (2) },
        { bar (4), bar (2) },
        { bar (6), bar (8) },
        { bar (3), shiftArpRhythm (bar (3), 2, 16) },
        { bar (7), bar (3) },
        { bar (1), bar (2), bar (3) },
        { bar (8), bar (6), bar (4) },
    };

    for (int type = 0; type < numArpTypes; ++type)
    {
        std::set<size_t> seen;
        for (std::uint32_t seed = 1; seed <= 200; ++seed)
        {
            KvGenreEngine engine (seed);
            const auto r = buildArpRhythm (type, config, preset, engine);
            const auto& c = candidates[type];
            const auto it = std::find (c.begin(), c.end(), r);
            ASSERT_NE (it, c.end()) << "type " << type << " seed " << seed;
            seen.insert ((size_t) (it - c.begin()));

            // Exactly one drawInt over the candidates, nothing else.
            KvGenreEngine reference (seed);
            // The bounds of drawInt are inclusive, hence size - 1. Calling it on the twin engine
            // with the same bounds keeps the check right even if one drawInt takes more than one
            // raw output.
            drawInt (reference, 0, (int) c.size() - 1);
            EXPECT_TRUE (engine == reference);
        }
        // Also shows that the candidates of a type differ from each other: find returns the first
        // match, so a duplicate would leave its later index unseen.
        EXPECT_EQ (seen.size(), candidates[type].size()) << "type " << type;
    }
}

TEST (LeadArpsPicks, FirstHalfRhythmDensityAndSyncopation)
{
    const auto config = configWithBar (16);
    auto preset = leadArpsPreset (1);

    // Thin: only the entries at even positions of long R1 (10 entries) remain.
    preset.density = 0.2f;
    for (std::uint32_t seed = 1; seed <= 50; ++seed)
    {
        KvGenreEngine engine (seed);
        const auto r = buildArpRhythm (0, config, preset, engine);
        KvGenreEngine pick (seed);
        // Repeats the candidate draw on a twin engine to learn which table was picked. Type 0 has
        // three candidates and only index 0 is long R1, so the other seeds are passed over.
        if (drawInt (pick, 0, 2) == 0)
        {
            // Thinning goes by position in the list, not by step: step 9 stays because it is at
            // position 6, while step 8 at position 5 goes. Positions 0, 2, 4, 6 and 8 leave five
            // entries of ten.
            EXPECT_EQ (r, normalizeArpRhythm ({ { 0, 1, 0.72f }, { 2, 2, 0.86f }, { 6, 2, 0.74f }, { 9, 1, 0.76f }, { 12, 2, 0.94f } }, 16));
        }
    }

    // Dense: R5 of the bar is added; on shared steps the heavier entry wins.
    preset.density = 0.9f;
    {
        KvGenreEngine engine (11);
        KvGenreEngine pick (11);
        const int index = drawInt (pick, 0, 1);
        const auto r = buildArpRhythm (3, config, preset, engine);
        ArpRhythm merged = index == 0 ? arpRhythmOfBar (4, config) : arpRhythmOfBar (2, config);
        const auto r5 = arpRhythmOfBar (5, config);
        // The added rhythm goes behind the chosen one. For equal weights on one step normalising
        // keeps the earlier entry, so the order of this append decides such ties in favour of the
        // chosen rhythm.
        merged.insert (merged.end(), r5.begin(), r5.end());
        EXPECT_EQ (r, normalizeArpRhythm (merged, 16));
    }
    // ... but not in a bar shorter than 8 steps.
    {
        // Same seed and density as above with one thing changed, the bar of 7 steps, so the
        // missing extra rhythm can only be due to the bar.
        const auto small = configWithBar (7);
        KvGenreEngine engine (11);
        KvGenreEngine pick (11);
        const int index = drawInt (pick, 0, 1);
        EXPECT_EQ (buildArpRhythm (3, small, preset, engine), index == 0 ? arpRhythmOfBar (4, small) : arpRhythmOfBar (2, small));
    }

    // Syncopated: with intensity 1 the rhythm always moves one step later; with intensity 0 it never
    // does, but the test is still drawn.
    preset.density = 0.7f;
    preset.syncopation = 0.9f;
    for (float intensity : { 1.0f, 0.0f })
    {
        preset.intensity = intensity;
        KvGenreEngine engine (21);
        KvGenreEngine pick (21);
        const int index = drawInt (pick, 0, 1);
        const auto base = index == 0 ? arpRhythmOfBar (6, config) : arpRhythmOfBar (8, config);
        EXPECT_EQ (buildArpRhythm (4, config, preset, engine), intensity > 0.5f ? shiftArpRhythm (base, 1, 16) : base);
        // The test for the shift takes one output whether or not the rhythm moves. Skipping it at
        // intensity 0 would leave the engine one output behind and change what is drawn after it.
        pick.discard (1);
        EXPECT_TRUE (engine == pick);
    }
}

//==============================================================================
// The generator.

TEST (LeadArpsGenerator, GridFromLoopAndStepLengths)
{
    struct Case
    {
        double loopBeats, stepBeats;
        int total, bar;
    };
    // The total is the loop length divided by the step length, rounded, and the bar is half of it,
    // rounded down but at least 1. Seven steps give bars of 3 and leave one step as a tail; a
    // total of 1 would give a bar of 0 without the lower limit.
    const Case cases[] = {
        { 8.0, 0.25, 32, 16 },
        { 8.0, 0.5, 16, 8 },
        { 8.0, 8.0 / 7.0, 7, 3 },
        { 8.0, 8.0, 1, 1 },
        { 8.0, 0.0, 32, 16 }, // no step length: 0.25
        { -1.0, 0.5, 16, 8 }, // no loop length: 8
        { 8.0, 8.0 / 3.0, 3, 1 },
        { 1.0, 0.4, 3, 1 }, // 2.5 rounds away from zero
    };
    for (const auto& c : cases)
    {
        // A new preset for each case, with only the two lengths set, so no value carries over from
        // the case before.
        KvGenerationPreset p;
        p.loopBeats = c.loopBeats;
        p.stepBeats = c.stepBeats;
        const auto config = makeArpConfig (p);
        EXPECT_EQ (config.totalSteps, c.total) << c.loopBeats << " / " << c.stepBeats;
        EXPECT_EQ (config.barSteps, c.bar) << c.loopBeats << " / " << c.stepBeats;
    }
}

TEST (LeadArpsGenerator, HarmonyAnchorAndIntervals)
{
    KvGenerationPreset p;
    p.scaleId = 3; // major
    p.pitchLow = 50;
    p.pitchHigh = 70;
    p.baseNote = 61; // between 60 and 62: the lower one
    const auto pitches = scalePitchesOf (3, 0, 50, 70);
    // The anchor is found in two steps: the base note is first limited to the preset's range, then
    // the nearest scale pitch is taken, the lower one on a tie. 61 lies inside the range and is
    // one away from both 60 and 62.
    auto h = buildArpHarmony (p, pitches);
    EXPECT_EQ (h.scaleIntervals, (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (h.anchorPitch, 60);
    EXPECT_EQ (h.scalePitches, pitches);

    p.baseNote = 40; // below the range: the centre is the range's low end
    EXPECT_EQ (buildArpHarmony (p, pitches).anchorPitch, 50);
    p.baseNote = 90; // above it: the high end
    // The centre is 70, which is not in C major; 69 is the nearest pitch in the list, because 71
    // lies outside the range.
    EXPECT_EQ (buildArpHarmony (p, pitches).anchorPitch, 69);

    p.scaleId = 70; // a user scale id: natural-minor intervals
    // The intervals follow the scale id, not the pitches: the list passed in is still C major, yet
    // the minor intervals come back. A caller has to keep the id and the pitches in agreement.
    EXPECT_EQ (buildArpHarmony (p, pitches).scaleIntervals, (std::vector<int> { 0, 2, 3, 5, 7, 8, 10 }));

    // The base note is still 90 here, so the centre is the range's high end, 70, and with nothing
    // to snap to it is returned as it is.
    EXPECT_EQ (buildArpHarmony (p, {}).anchorPitch, 70); // no scale pitches: the centre itself
}

TEST (LeadArpsGenerator, NoScalePitchesPlaysTheAnchor)
{
    auto p = leadArpsPreset (9);
    // A range of one pitch limits the base note to 64 whatever the preset holds, so the expected
    // pitch does not depend on it.
    p.pitchLow = p.pitchHigh = 64;
    const auto notes = generateNotes (p, {});
    ASSERT_FALSE (notes.empty());
    for (const auto& n : notes)
        EXPECT_EQ ((int) n.note.pitch, 64);
}

TEST (LeadArpsGenerator, RenderCostsNoDrawsWhenNothingIsRandom)
{
    // Intensity at or below 0.68 and no jitter: no octave, ratchet, slide or bend test, no jitter draw.
    auto p = leadArpsPreset (1);
    p.intensity = 0.6f;
    p.velocityJitter = 0;
    const auto config = makeArpConfig (p);
    const auto harmony = buildArpHarmony (p, pitchesFor (p));
    const auto r = arpRhythmOfBar (1, config);
    // One degree per rhythm entry, since the two lists are read side by side.
    const auto d = cycleToLength (arpDegreeList (0), (int) r.size());

    KvGenreEngine engine (77);
    // A copy of the engine's state, not a reference. It serves twice: to show that the calls used
    // no output, and as the starting point of the comparison with jitter.
    const KvGenreEngine before = engine;
    std::vector<ArpEvent> events;
    renderArpHalf (events, r, d, 0, 0, 0, config, harmony, p, false, engine);
    // The fourth argument moves the half along the grid, here by one bar, and the flag marks the
    // second half, where slides are possible.
    renderArpHalf (events, r, d, config.barSteps, 0, 0, config, harmony, p, true, engine);
    EXPECT_TRUE (engine == before);
    EXPECT_EQ (events.size(), 2 * r.size());

    // With jitter every part takes exactly one drawInt.
    p.velocityJitter = 10;
    events.clear();
    renderArpHalf (events, r, d, 0, 0, 0, config, harmony, p, false, engine);
    // The engine did not move in the first part, so the saved state is still where the jitter
    // draws begin. Without ratchets an entry has one part, hence one drawInt per entry of r.
    KvGenreEngine reference = before;
    for (size_t i = 0; i < r.size(); ++i)
        drawInt (reference, -10, 10);
    EXPECT_TRUE (engine == reference);
}

TEST (LeadArpsGenerator, RenderPitchVelocityAndLength)
{
    auto p = leadArpsPreset (1);
    p.intensity = 0.5f;
    p.velocityJitter = 0;
    p.baseVelocity = 90;
    p.accent = 1.0f;
    p.gate = 0.5f;
    const auto config = makeArpConfig (p); // 32 steps of 0.25 beats
    const auto pitches = pitchesFor (p);   // C minor 55..88
    const auto harmony = buildArpHarmony (p, pitches);

    KvGenreEngine engine (1);
    std::vector<ArpEvent> events;
    // Degrees 0 (C4), 9 (the third an octave up: Eb5), -1 (the seventh an octave down: Bb3).
    renderArpHalf (events, { { 0, 2, 0.86f }, { 4, 1, 0.5f }, { 6, 40, 0.5f } }, { 0, 9, -1 }, 0, 0, 0, config,
                   harmony, p, false, engine);
    // Second half of type 8 sits an octave up: degree 2 becomes Eb5.
    renderArpHalf (events, { { 0, 1, 0.9f } }, { 2 }, 16, 8, 0, config, harmony, p, true, engine);
    // An entry past the grid is skipped.
    renderArpHalf (events, { { 20, 1, 0.9f } }, { 0 }, 16, 0, 0, config, harmony, p, true, engine);
    // Near the loop's end the length stops at the loop: gate 1.5 would run 0.25 beats past it.
    p.gate = 1.5f;
    // Step 16 + 14 = 30 starts at beat 7.5. The 8 steps are first cut to the 2 left in the grid,
    // 0.5 beats; gate 1.5 makes that 0.75, which would end at 8.25, so the length is limited to
    // 0.5.
    renderArpHalf (events, { { 14, 8, 0.5f } }, { 0 }, 16, 0, 0, config, harmony, p, true, engine);

    // Three events from the first call and one each from the second and fourth. The skipped entry
    // leaves no gap, so the late one is events[4].
    ASSERT_EQ (events.size(), 5u);
    EXPECT_EQ ((int) events[0].pitch, 60);
    EXPECT_EQ ((int) events[1].pitch, 75);
    EXPECT_EQ ((int) events[2].pitch, 58);
    // Degree 2 is 60 + 3 = 63, and the octave lift of type 8 in the second half makes it 75.
    EXPECT_EQ ((int) events[3].pitch, 75);

    EXPECT_EQ (events[0].velocity, 90 + 14); // 0.86 * 16 = 13.76
    EXPECT_EQ (events[1].velocity, 90 + 8);
    // The accent follows the entry's weight: 0.86 and 0.9 are accented, 0.5 is not.
    EXPECT_TRUE (events[0].accent);
    EXPECT_FALSE (events[1].accent);
    EXPECT_TRUE (events[3].accent);

    EXPECT_DOUBLE_EQ (events[0].start, 0.0);
    EXPECT_DOUBLE_EQ (events[0].length, 0.25); // 2 steps * 0.25 beats * gate 0.5
    EXPECT_DOUBLE_EQ (events[2].start, 1.5);
    // From step 6 there are 32 - 6 = 26 steps left, and 26 * 0.25 * 0.5 = 3.25.
    EXPECT_DOUBLE_EQ (events[2].length, 3.25); // 40 steps cut to the 26 left in the grid
    EXPECT_EQ (events[3].step, 16);
    EXPECT_DOUBLE_EQ (events[3].start, 4.0);
    EXPECT_DOUBLE_EQ (events[4].start, 7.5);
    EXPECT_DOUBLE_EQ (events[4].length, 0.5);
    for (const auto& e : events)
        EXPECT_STREQ (e.role, "Lead");
}

TEST (LeadArpsGenerator, CleaningKeepsTheLouderOnOneOnsetAndCutsOverlaps)
{
    // Sets only the fields that ordering and cutting are checked with; the rest keep the defaults
    // of ArpEvent.
    auto ev = [] (double start, double length, int velocity, int part, int pitch) {
        ArpEvent e;
        e.start = start;
        e.length = length;
        e.velocity = velocity;
        e.partIndex = part;
        e.pitch = pitch;
        return e;
    };

    const auto cleaned = sortAndCleanArpEvents ({
        ev (2.0, 0.5, 90, 0, 60),
        ev (1.0, 3.0, 80, 0, 61),          // runs into 2.0: cut to 1 beat
        ev (2.0 + 1e-12, 0.5, 100, 0, 62), // same onset, louder: replaces the first 2.0 event
        ev (3.0, 0.2, 70, 1, 63),
        ev (3.0, 0.2, 70, 0, 64),        // same onset and velocity: part 0 sorts first and stays
        ev (3.1, 0.2, 70, 0, 65),        // 0.1 after the kept one: cuts it to 0.1
        ev (3.1, 0.5, 60, 0, 66),        // quieter on the same onset: dropped
        ev (3.1 + 1e-6, 0.5, 60, 0, 67), // 1e-6 later is a new onset: the one before ends at 0.001
    });

    // Eight events go in and three are dropped: the quieter one at 2.0, part 1 at 3.0 and the
    // quieter one at 3.1. What is left is in order of start.
    ASSERT_EQ (cleaned.size(), 5u);
    EXPECT_EQ ((int) cleaned[0].pitch, 61);
    EXPECT_DOUBLE_EQ (cleaned[0].length, 1.0);
    EXPECT_EQ ((int) cleaned[1].pitch, 62);
    EXPECT_EQ ((int) cleaned[2].pitch, 64);
    // A tolerance is needed because 3.1 - 3.0 is not exactly 0.1 in binary floating point.
    EXPECT_NEAR (cleaned[2].length, 0.1, 1e-12);
    EXPECT_EQ ((int) cleaned[3].pitch, 65);
    // A length is cut to the gap before the next onset but not below 0.001 beats. Here the gap is
    // 1e-6, so the lower limit wins and this note still runs slightly past the next start.
    EXPECT_DOUBLE_EQ (cleaned[3].length, 0.001);
    EXPECT_EQ ((int) cleaned[4].pitch, 67);
}

TEST (LeadArpsGenerator, GridOfOneStepPlaysAtMostOneNote)
{
    // Bar steps 1: the second half lies past the grid. A first-half rhythm without an entry on step 0
    // (the shifted candidates) leaves the riff empty.
    auto p = leadArpsPreset (3);
    // One step then spans the whole 8-beat loop, giving a grid of one step and a bar of 1.
    p.stepBeats = 8.0;
    int withNote = 0;
    for (std::uint32_t seed = 1; seed <= 100; ++seed)
    {
        p.seed = seed;
        const auto notes = generateNotes (p, pitchesFor (p));
        ASSERT_LE (notes.size(), 1u) << "seed " << seed;
        // An empty riff is a valid result here and is counted apart; the check after the loop
        // makes sure that more than half of the seeds do play a note.
        if (notes.empty())
            continue;
        ++withNote;
        EXPECT_EQ (notes[0].note.start, 0);
        EXPECT_EQ (notes[0].articulation.step, 0);
        EXPECT_STREQ (notes[0].articulation.role, "Lead");
        // 8 beats are 3200 hundredths of a riff step, and 78 percent of that is 2496.
        EXPECT_EQ (notes[0].note.length, 3200 * 78 / 100); // one 8-beat step at gate 0.78
    }
    EXPECT_GT (withNote, 50);
}

TEST (LeadArpsGenerator, WrittenPositionsRoundHalvesToEven)
{
    auto ev = [] (double start, double length) {
        ArpEvent e;
        e.start = start;
        e.length = length;
        return e;
    };
    // 1.00125 beats are 400.5 hundredths and 0.00625 beats 2.5: both go down to the even integer.
    // 0.00125 beats are 0.5 hundredths: 0, written as 1. 7.9975 beats are 3199: still written, cut
    // at the pattern's end; 8 beats are not.
    const auto notes = leadArpsNotesFromEvents ({ ev (1.00125, 0.00625), ev (2.0, 0.00125), ev (7.9975, 1.0),
                                                  ev (8.0, 1.0), ev (3.0, 0.0) });
    // Two of the five are gone: the one at beat 8, which is 3200 and so past the last position
    // 3199, and the one of length 0. A tiny length above 0 is kept and raised to 1 instead.
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].note.start, 400);
    EXPECT_EQ (notes[0].note.length, 2);
    EXPECT_EQ (notes[1].note.start, 800);
    EXPECT_EQ (notes[1].note.length, 1);
    EXPECT_EQ (notes[2].note.start, 3199);
    EXPECT_EQ (notes[2].note.length, 1);
}

//==============================================================================
// Golden riffs. Each list was computed once by an independent re-implementation of the style from
// its description (Mersenne Twister and single-precision arithmetic emulated separately) and agrees
// with this one; a change here means one seed no longer gives the riff it gave before.

TEST (LeadArpsGolden, GenrePresetSeed1)
{
    // Arp type 3, variant 3: ratchets in the first half, a slide on the last note.
    expectGolden (generateNotes (leadArpsPreset (1), pitchesFor (leadArpsPreset (1))), {
                                                                                           { 0, 117, 72, 100, 0, 0, 0, "Ratchet" },
                                                                                           { 150, 117, 72, 114, 0, 1, 0, "Ratchet" },
                                                                                           { 300, 234, 67, 94, 0, 0, 3, "Lead" },
                                                                                           { 600, 78, 63, 103, 1, 0, 6, "Ratchet" },
                                                                                           { 700, 78, 63, 102, 1, 1, 6, "Ratchet" },
                                                                                           { 900, 156, 68, 112, 0, 0, 9, "Lead" },
                                                                                           { 1100, 78, 67, 110, 0, 0, 11, "Lead" },
                                                                                           { 1200, 156, 62, 109, 1, 0, 12, "Lead" },
                                                                                           { 1400, 156, 63, 103, 0, 0, 14, "Lead" },
                                                                                           { 1600, 234, 72, 94, 0, 0, 16, "Lead" },
                                                                                           { 1900, 234, 70, 101, 0, 0, 19, "Lead" },
                                                                                           { 2200, 156, 67, 97, 1, 0, 22, "Lead" },
                                                                                           { 2500, 156, 65, 109, 0, 0, 25, "Lead" },
                                                                                           { 2700, 78, 63, 109, 0, 0, 27, "Lead" },
                                                                                           { 2800, 156, 74, 105, 1, 0, 28, "Lead" },
                                                                                           { 3000, 156, 60, 111, 0, 0, 30, "Slide" },
                                                                                       });
}

// Follows both halves by hand. The first plays grid steps 0, 4, 5, 8, 12 with degrees 0, 2, 4, 2,
// 1. Variant 2 moves the rhythm one step later, to 17, 21, 22, 25 and 29, raises the first three
// degrees by one to 1, 3, 5 and lowers the fourth from 2 to 1; the closing 0 gives the last C at
// 60.
TEST (LeadArpsGolden, HybridValuesSeed99)
{
    // Intensity 0.64: no octave lifts, ratchets or slides. Arp type 5, variant 2.
    auto p = leadArpsPreset (99);
    p.intensity = 0.64f;
    p.density = 0.76f;
    p.variation = 0.34f;
    p.syncopation = 0.58f;
    p.baseVelocity = 96;
    expectGolden (generateNotes (p, pitchesFor (p)), {
                                                         { 0, 156, 60, 113, 0, 0, 0, "Lead" },
                                                         { 400, 78, 63, 109, 0, 0, 4, "Lead" },
                                                         { 500, 78, 67, 95, 0, 0, 5, "Lead" },
                                                         { 800, 156, 63, 111, 1, 0, 8, "Lead" },
                                                         { 1200, 156, 62, 111, 0, 0, 12, "Lead" },
                                                         { 1700, 156, 62, 100, 0, 0, 17, "Lead" },
                                                         { 2100, 78, 65, 105, 0, 0, 21, "Lead" },
                                                         { 2200, 78, 68, 115, 0, 0, 22, "Lead" },
                                                         { 2500, 156, 62, 103, 1, 0, 25, "Lead" },
                                                         { 2900, 156, 60, 107, 0, 0, 29, "Lead" },
                                                     });
}

TEST (LeadArpsGolden, SixteenStepRangeSeed7)
{
    // Step length 0.5 beats: each grid step is two riff steps, notes start on even riff steps.
    auto p = leadArpsPreset (7);
    // The grid has 16 steps and the second half starts at step 8, position 1600. A one-step note
    // is 200 * 0.78 = 156 long and a two-step note 312.
    p.stepBeats = 0.5;
    expectGolden (generateNotes (p, pitchesFor (p)), {
                                                         { 0, 156, 60, 116, 1, 0, 0, "Lead" },
                                                         { 400, 156, 63, 104, 1, 0, 2, "Lead" },
                                                         { 800, 312, 67, 107, 1, 0, 4, "Lead" },
                                                         { 1200, 312, 72, 96, 1, 0, 6, "Lead" },
                                                         { 1600, 156, 74, 104, 1, 0, 8, "Lead" },
                                                         { 2000, 156, 75, 105, 1, 0, 10, "Lead" },
                                                         { 2400, 312, 67, 112, 1, 0, 12, "Lead" },
                                                         { 2800, 312, 60, 96, 1, 0, 14, "Lead" },
                                                     });
}

TEST (LeadArpsGolden, SevenStepGridWithTailSeed13)
{
    // 7 grid steps: halves of 3 and a one-note tail on grid step 6.
    auto p = leadArpsPreset (13);
    // A step is 3200 / 7 = 457.14 hundredths. Positions are rounded from the exact beat, not added
    // up from rounded steps: step 4 is 1828.57 and is written as 1829, where 4 * 457 would give
    // 1828.
    p.stepBeats = 8.0 / 7.0;
    expectGolden (generateNotes (p, pitchesFor (p)), {
                                                         { 0, 357, 60, 111, 0, 0, 0, "Lead" },
                                                         { 457, 357, 63, 96, 0, 0, 1, "Lead" },
                                                         { 914, 357, 67, 110, 1, 0, 2, "Lead" },
                                                         { 1829, 357, 60, 108, 0, 0, 4, "Lead" },
                                                         { 2286, 357, 60, 109, 0, 0, 5, "Lead" },
                                                         { 2743, 357, 67, 103, 1, 0, 6, "Lead" },
                                                     });
}

TEST (LeadArpsGolden, DMajorPentatonicSeed2024)
{
    auto p = leadArpsPreset (2024);
    p.scaleId = 14;
    p.pitchLow = 57;
    p.pitchHigh = 91;
    // 62 is a D and matches the root 2 passed to pitchesFor below. The preset itself has no root,
    // so the two have to be changed together.
    p.baseNote = 62;
    expectGolden (generateNotes (p, pitchesFor (p, 2)), {
                                                            { 200, 156, 62, 94, 0, 0, 2, "Lead" },
                                                            { 600, 78, 66, 96, 0, 0, 6, "Lead" },
                                                            { 700, 78, 71, 95, 0, 0, 7, "Lead" },
                                                            { 1000, 156, 78, 111, 1, 0, 10, "Lead" },
                                                            { 1400, 156, 64, 102, 0, 0, 14, "Lead" },
                                                            { 1900, 156, 64, 94, 0, 0, 19, "Slide" },
                                                            { 2300, 78, 81, 107, 0, 0, 23, "Lead" },
                                                            { 2400, 78, 74, 95, 0, 0, 24, "Lead" },
                                                            { 2700, 156, 64, 103, 1, 0, 27, "Lead" },
                                                            { 3100, 78, 62, 102, 0, 0, 31, "Slide" },
                                                        });
}

//==============================================================================
// Invariants over many seeds and preset shapes.

TEST (LeadArpsInvariants, ManySeeds)
{
    struct Shape
    {
        genretest::StyleShape values;
        // Kept next to the shape because applyTo does not receive it; the loop sets it on the
        // preset afterwards.
        std::uint8_t slides;
    };
    // { name, intensity, density, variation, syncopation, step beats, low, high, scale }, slides
    const Shape shapes[] = {
        { { "genre values", 0.78f, 0.74f, 0.45f, 0.62f, 0.25, 55, 88, 4 }, 1 },
        { { "hybrid values", 0.64f, 0.76f, 0.34f, 0.58f, 0.25, 48, 84, 4 }, 1 },
        { { "wild", 1.0f, 1.0f, 1.0f, 1.0f, 0.25, 0, 127, 1 }, 1 },
        { { "sparse", 0.9f, 0.1f, 1.0f, 0.9f, 0.25, 60, 72, 13 }, 0 },
        { { "16-step range", 0.78f, 0.74f, 0.45f, 0.62f, 0.5, 52, 84, 3 }, 1 },
        { { "odd range", 0.95f, 0.9f, 0.9f, 0.8f, 8.0 / 23.0, 57, 91, 2 }, 1 },
        { { "narrow range", 0.78f, 0.74f, 0.45f, 0.62f, 0.25, 70, 71, 3 }, 1 },
        { { "user scale", 0.78f, 0.74f, 0.45f, 0.62f, 0.25, 55, 88, 90 }, 1 },
    };

    for (const auto& shape : shapes)
    {
        const auto& v = shape.values;
        SCOPED_TRACE (v.what);
        for (std::uint32_t seed = 0; seed < 300; ++seed)
        {
            // Multiplying by an odd constant modulo 2^32 maps different numbers to different
            // results, so the 300 small seeds become 300 distinct ones spread over the range. Seed
            // 0 stays 0 and is tested as such.
            auto p = v.applyTo (leadArpsPreset (seed * 2654435761u));
            p.slides = shape.slides;
            // Ids above 67 have no entry to look up here, so the user scale takes its pitches from
            // id 4. Without this the lookup would index past the built-in table.
            const auto pitches = scalePitchesOf (v.scaleId <= 67 ? v.scaleId : 4, 0, v.low, v.high);
            const auto config = makeArpConfig (p);

            const auto notes = generateNotes (p, pitches);
            ASSERT_TRUE (genretest::notesFitThePattern (notes)) << "seed " << p.seed;
            for (size_t i = 0; i < notes.size(); ++i)
            {
                const auto& n = notes[i];
                // A range may hold no scale pitch. The notes then carry the anchor pitch, and
                // there is no list to find them in.
                if (! pitches.empty())
                {
                    ASSERT_TRUE (std::binary_search (pitches.begin(), pitches.end(), (int) n.note.pitch))
                        << "pitch " << (int) n.note.pitch << " seed " << p.seed;
                }
                ASSERT_TRUE (n.articulation.ratchetIndex == 0 || n.articulation.ratchetIndex == 1);
                const std::string role = n.articulation.role;
                ASSERT_TRUE (role == "Lead" || role == "Ratchet" || role == "Slide") << role;
                if (role == "Slide")
                {
                    // The bar length is also the first step of the second half, so a slide on a
                    // smaller step would belong to the first half.
                    ASSERT_GE (n.articulation.step, config.barSteps); // slides only in the second half and tail
                    ASSERT_EQ (shape.slides, 1);
                }
                if (i > 0)
                {
                    // One note per onset, none running into the next.
                    ASSERT_LE (notes[i - 1].note.start + notes[i - 1].note.length, n.note.start + 1);
                }
            }
        }
    }
}

TEST (LeadArpsInvariants, SameSeedSameRiffAndEngineState)
{
    const auto p = leadArpsPreset (4242);
    const auto pitches = pitchesFor (p);
    // Two separate engines with one seed; sharing one would let the second run start where the
    // first stopped.
    KvGenreEngine a (4242), b (4242);
    const auto first = leadArpsNotesFromEvents (buildLeadArpsEvents (p, a, pitches));
    const auto second = leadArpsNotesFromEvents (buildLeadArpsEvents (p, b, pitches));
    // Has to end the test on a difference, since the loop reads second at indexes taken from
    // first.
    ASSERT_EQ (first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].note, second[i].note);
        EXPECT_EQ (first[i].articulation.velocity, second[i].articulation.velocity);
    }
    // Equal states mean that both runs used the same number of outputs, so whatever draws from the
    // engine next stays repeatable as well.
    EXPECT_TRUE (a == b);
}

//==============================================================================
// Writing into a riff.

using LeadArpsRiffTest = genretest::GenreRiffTest;

TEST_F (LeadArpsRiffTest, WritesNotesVolumesAndRecordsOverTheWholePattern)
{
    auto& r = riff (4);
    r.setStepRange ({ 8, 23 }); // the grid comes from the preset's lengths, not from the range
    // Emptied first so that the records compared below come from this run and not from an earlier
    // one. The index has to match the riff taken above.
    riffArticulations[4].clear();

    const auto p = leadArpsPreset (1);
    const auto pitches = pitchesFor (p);
    const auto expected = generateNotes (p, pitches);

    // generateNotes used up its own engine, so the expected notes can only be met by a second one
    // started from the same seed.
    KvGenreEngine engine (p.seed);
    generateLeadArps (r, p, engine, pitches);

    // Taken after the generator has returned and held to the end of the test, so the notes and
    // records are read as one unchanged state.
    const juce::ScopedLock sl (r.lock);
    genretest::expectRiffHolds (r, expected);
    ASSERT_FALSE (r.notes.empty());
    // Position 0 lies before the chosen range of steps 8 to 23, so this shows that the whole
    // pattern was written. The check for an empty list above has to come first, because front()
    // needs an element.
    EXPECT_EQ (r.notes.front().start, 0);
    riffArticulations[4].clear();
}
