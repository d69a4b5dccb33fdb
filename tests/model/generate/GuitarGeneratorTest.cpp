#include "model/generate/GenreNoteChecks.h"
#include "model/generate/GenreRiffFixture.h"
#include "model/generate/GenreTestPresets.h"
#include "model/generate/KvGuitarGenerator.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using genretest::expectGolden;
using genretest::guitarPreset;

namespace
{
GuitarRow row (std::int32_t step, std::int32_t length, std::int32_t interval, std::int32_t role,
               bool accent = false, bool thinnable = false, bool variable = false, bool slide = false)
{
    return { step, length, interval, role, accent, thinnable, variable, slide };
}

std::vector<ArticulatedNote> generateNotes (const KvGenerationPreset& p)
{
    return guitarNotesFromEvents (buildGuitarEvents (p));
}

std::vector<std::int32_t> steps (const std::vector<GuitarRow>& rows)
{
    std::vector<std::int32_t> s;
    for (const auto& r : rows)
        s.push_back (r.step);
    return s;
}
} // namespace

//==============================================================================
TEST (GuitarRandom, ReferenceOutputs)
{
    // Computed independently (plain big-integer arithmetic masked to 32 bits). The last seed is the
    // classic published xorshift32 example, whose first output is 723471715.
    struct Case
    {
        std::uint32_t seed;
        std::uint32_t outputs[5];
    };
    const Case cases[] = {
        { 1u, { 0x00042021u, 0x04080601u, 0x9dcca8c5u, 0x1255994fu, 0x8ef917d1u } },
        { 0u, { 0x28f2889au, 0x45df792au, 0xf5b7e6b7u, 0x254142e7u, 0xaea92949u } }, // seeded as 0xA341316C
        { 0xDEADBEEFu, { 0x477d20b7u, 0x8e1d9142u, 0xba8c2458u, 0xfee0503bu, 0x680e0348u } },
        { 2463534242u, { 723471715u, 0x94dacb7au, 0x7b0859a0u, 0x77b0567eu, 0xd28ab0e1u } },
    };
    for (const auto& c : cases)
    {
        GuitarRandom r (c.seed);
        for (auto expected : c.outputs)
            EXPECT_EQ (r.next(), expected) << "seed " << c.seed;
    }

    GuitarRandom zero (0);
    GuitarRandom replaced (0xA341316Cu);
    EXPECT_EQ (zero.getState(), replaced.getState());

    // Unit and index draws come from one output each.
    GuitarRandom u (1);
    EXPECT_FLOAT_EQ (u.unit(), 0x042021 / 16777216.0f);
    EXPECT_FLOAT_EQ (u.unit(), 0x080601 / 16777216.0f); // low 24 bits only
    GuitarRandom i (1);
    EXPECT_EQ (i.index (5), 0x42021u % 5u);
    EXPECT_EQ (i.index (9), 0x04080601u % 9u);
}

//==============================================================================
TEST (GuitarTables, PatternSpotChecks)
{
    const auto AP = guitarRoleAccentPalm, PM = guitarRolePalmMute, OP = guitarRoleOpen, LD = guitarRoleLead,
               HY = guitarRoleHybrid;
    struct Case
    {
        int pattern;
        size_t size;
        GuitarRow first, inner, last;
        size_t innerIndex;
    };
    const Case cases[] = {
        { 0, 9, row (0, 1, 0, AP, true), row (10, 2, 7, OP, true, false, true), row (14, 1, 3, OP, false, true, true), 6 },
        { 1, 8, row (0, 2, 0, AP, true), row (10, 1, 6, LD, true, true, true), row (15, 1, 0, PM, false, true, true), 5 },
        { 2, 9, row (0, 1, 0, HY, true), row (3, 1, 12, OP, true, false, true), row (14, 1, 6, HY, true, false, true), 2 },
        { 3, 8, row (0, 1, 0, PM), row (2, 2, 3, LD, false, false, true, true), row (14, 2, 10, LD, true, false, true), 1 },
        { 4, 8, row (0, 1, 0, AP, true), row (9, 1, 0, PM, false, true, true), row (14, 2, 3, LD, true, false, true), 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("pattern " + std::to_string (c.pattern));
        const auto rows = guitarPattern (c.pattern);
        ASSERT_EQ (rows.size(), c.size);
        EXPECT_EQ (rows.front(), c.first);
        EXPECT_EQ (rows[c.innerIndex], c.inner);
        EXPECT_EQ (rows.back(), c.last);
        EXPECT_TRUE (std::is_sorted (rows.begin(), rows.end(),
                                     [] (const GuitarRow& a, const GuitarRow& b) { return a.step < b.step; }));
    }

    // Full steps and intervals of two patterns, and the one slide row of all five.
    EXPECT_EQ (steps (guitarPattern (0)), (std::vector<std::int32_t> { 0, 1, 2, 4, 6, 8, 10, 13, 14 }));
    EXPECT_EQ (steps (guitarPattern (2)), (std::vector<std::int32_t> { 0, 2, 3, 5, 6, 8, 11, 13, 14 }));
    std::vector<std::int32_t> intervals;
    for (const auto& r : guitarPattern (4))
        intervals.push_back (r.interval);
    EXPECT_EQ (intervals, (std::vector<std::int32_t> { 0, 7, 10, 12, 0, 7, 5, 3 }));
    int slides = 0;
    for (int p = 0; p < numGuitarPatterns; ++p)
        for (const auto& r : guitarPattern (p))
            slides += r.slide ? 1 : 0;
    EXPECT_EQ (slides, 1);

    const std::vector<std::int32_t> variation (std::begin (guitarVariationIntervals), std::end (guitarVariationIntervals));
    EXPECT_EQ (variation, (std::vector<std::int32_t> { 0, 3, 5, 7, 10, 12, 7, 5, 0 }));
}

TEST (GuitarTables, RoleNames)
{
    EXPECT_STREQ (guitarRoleName (guitarRoleSlide), "Slide");
    EXPECT_STREQ (guitarRoleName (guitarRoleRatchet), "Ratchet");
    EXPECT_STREQ (guitarRoleName (guitarRolePalmMute), "PalmMute");
    EXPECT_STREQ (guitarRoleName (guitarRoleAccentPalm), "AccentPalm");
    EXPECT_STREQ (guitarRoleName (guitarRoleOpen), "Open");
    EXPECT_STREQ (guitarRoleName (guitarRoleLead), "Lead");
    EXPECT_STREQ (guitarRoleName (guitarRoleHybrid), "Hybrid");
    EXPECT_STREQ (guitarRoleName (10), "PalmMute");
    EXPECT_STREQ (guitarRoleName (1000), "PalmMute");
}

//==============================================================================
TEST (GuitarPitches, ScalePitchesAnchorAndFit)
{
    auto p = guitarPreset (1);
    p.scaleId = 3; // major, from D
    p.baseNote = 62;
    p.pitchLow = 60;
    p.pitchHigh = 72;
    EXPECT_EQ (guitarScalePitches (p), (std::vector<std::int32_t> { 61, 62, 64, 66, 67, 69, 71 }));

    // A user scale id takes the natural-minor degrees above the base note.
    p.scaleId = 80;
    EXPECT_EQ (guitarScalePitches (p), (std::vector<std::int32_t> { 60, 62, 64, 65, 67, 69, 70, 72 }));

    // No pitch qualifies: the base note clamped to the range.
    p.scaleId = 42; // major triad from D: D, F#, A
    p.pitchLow = p.pitchHigh = 63;
    EXPECT_EQ (guitarScalePitches (p), (std::vector<std::int32_t> { 63 }));

    auto c = guitarPreset (1); // C minor 48..84
    const auto pitches = guitarScalePitches (c);
    EXPECT_EQ (fitGuitarPitch (60, c, pitches), 60);
    EXPECT_EQ (fitGuitarPitch (61, c, pitches), 60);
    EXPECT_EQ (fitGuitarPitch (40, c, pitches), 51);  // 52 lies between 51 and 53: the lower
    EXPECT_EQ (fitGuitarPitch (20, c, pitches), 56);  // 20 → 56, on the scale
    EXPECT_EQ (fitGuitarPitch (100, c, pitches), 75); // 100 → 76: 75 and 77 tie, the lower
    EXPECT_EQ (fitGuitarPitch (90, c, pitches), 77);  // 90 → 78: 77 and 79 tie
    EXPECT_EQ (fitGuitarPitch (84, c, pitches), 84);
    EXPECT_EQ (fitGuitarPitch (85, c, pitches), 72); // one past the top drops a whole octave
    EXPECT_EQ (fitGuitarPitch (61, c, {}), 61);      // without pitches: only octave moves and the clamp

    // Anchor: a third of the way up, moved to the nearest note of the base note's pitch class.
    EXPECT_EQ (guitarAnchorPitch (c, pitches), 60); // target 48 + 11.88 → 60; C at 60
    auto d = c;
    d.baseNote = 50; // D: 50 and 62 around the target 60 → 62
    EXPECT_EQ (guitarAnchorPitch (d, guitarScalePitches (d)), 62);
    d.pitchLow = 64;
    d.pitchHigh = 70; // no D in 64..70: the nearest scale pitch stays
    d.baseNote = 62;
    EXPECT_EQ (guitarAnchorPitch (d, guitarScalePitches (d)), 65); // target 66: 65 and 67 tie, the lower
}

//==============================================================================
TEST (GuitarRows, ThinningKeepsTheDownbeatsAndDrawsOnlyForThinnableRows)
{
    auto p = guitarPreset (1);
    p.density = 1.0f;
    p.intensity = 1.0f; // keep = 1.04 → 1: every row stays
    for (int pattern = 0; pattern < numGuitarPatterns; ++pattern)
    {
        GuitarRandom r (7);
        GuitarRandom reference (7);
        const auto rows = guitarPattern (pattern);
        EXPECT_EQ (thinGuitarRows (rows, p, r), rows);
        for (const auto& row : rows)
            if (row.thinnable && row.step != 0 && row.step != 8)
                reference.next();
        EXPECT_EQ (r.getState(), reference.getState());
    }

    // keep 0: every thinnable row off the two downbeats goes.
    p.density = -1.0f;
    p.intensity = 0.5f; // keep = -0.68 + 0.18 + 0.09 < 0 → 0
    {
        GuitarRandom r (7);
        EXPECT_EQ (steps (thinGuitarRows (guitarPattern (1), p, r)), (std::vector<std::int32_t> { 0, 5, 8, 12 }));
    }

    // A list without a step-0 row gets the accented palm-muted root appended, in step order.
    GuitarRandom r (7);
    const auto thinned = thinGuitarRows ({ row (4, 1, 3, guitarRoleOpen), row (8, 1, 0, guitarRolePalmMute) }, p, r);
    ASSERT_EQ (thinned.size(), 3u);
    EXPECT_EQ (thinned[0], row (0, 1, 0, guitarRoleAccentPalm, true));
}

TEST (GuitarRows, LowIntensityTamesIntervalsAndRoles)
{
    auto p = guitarPreset (1);
    p.intensity = 0.3f;
    p.density = 2.0f; // keep everything
    GuitarRandom r (3);
    const auto rows = thinGuitarRows ({ row (0, 1, 0, guitarRoleHybrid, true), row (3, 1, 12, guitarRoleOpen, true),
                                        row (5, 1, -9, guitarRoleOpen), row (6, 1, 6, guitarRoleLead),
                                        row (8, 2, -7, guitarRoleLead, true, false, true, true),
                                        row (14, 1, 6, guitarRoleHybrid) },
                                      p, r);
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[0], row (0, 1, 0, guitarRoleOpen, true));                      // accented Hybrid → Open
    EXPECT_EQ (rows[1], row (3, 1, 7, guitarRoleOpen, true));                      // 12 → 7
    EXPECT_EQ (rows[2], row (5, 1, -5, guitarRoleOpen));                           // −9 → −5
    EXPECT_EQ (rows[3], row (6, 1, 5, guitarRolePalmMute));                        // 6 → 5, unaccented Lead → PalmMute
    EXPECT_EQ (rows[4], row (8, 2, -7, guitarRoleOpen, true, false, true, false)); // ±7 stays, slide cleared
    EXPECT_EQ (rows[5], row (14, 1, 5, guitarRolePalmMute));

    // Just above the threshold nothing changes.
    p.intensity = 0.35f;
    GuitarRandom r2 (3);
    const std::vector<GuitarRow> original { row (0, 1, 0, guitarRoleHybrid, true), row (3, 1, 12, guitarRoleLead, false, false, false, true) };
    EXPECT_EQ (thinGuitarRows (original, p, r2), original);
}

TEST (GuitarRows, ExtraRowsByIntensity)
{
    auto p = guitarPreset (1);
    p.syncopation = 3.0f; // p clamps to 1: the step-7 row is always added

    // 0.64: the step-7 palm mute only (one draw), no step-15 open.
    {
        GuitarRandom r (5);
        auto rows = guitarPattern (0);
        addGuitarExtraRows (rows, p, r);
        EXPECT_EQ (steps (rows), (std::vector<std::int32_t> { 0, 1, 2, 4, 6, 7, 8, 10, 13, 14 }));
        GuitarRandom reference (5);
        reference.next();
        EXPECT_EQ (r.getState(), reference.getState());
    }
    // 0.8: also the accented step-15 open, which replaces pattern 1's unaccented step-15 palm mute.
    p.intensity = 0.8f;
    {
        GuitarRandom r (5);
        auto rows = guitarPattern (1);
        addGuitarExtraRows (rows, p, r);
        EXPECT_EQ (steps (rows), (std::vector<std::int32_t> { 0, 3, 5, 6, 7, 8, 10, 12, 15 }));
        EXPECT_EQ (rows.back(), row (15, 1, 7, guitarRoleOpen, true, true, true));
    }
    // An unaccented extra never pushes out an accented row of the same step.
    {
        GuitarRandom r (5);
        std::vector<GuitarRow> rows { row (0, 1, 0, guitarRoleAccentPalm, true), row (7, 2, 3, guitarRoleLead, true) };
        addGuitarExtraRows (rows, p, r);
        ASSERT_EQ (rows.size(), 3u);
        EXPECT_EQ (rows[1], row (7, 2, 3, guitarRoleLead, true));
    }
    // 0.6: nothing, no draw.
    p.intensity = 0.6f;
    {
        GuitarRandom r (5);
        auto rows = guitarPattern (3);
        addGuitarExtraRows (rows, p, r);
        EXPECT_EQ (rows, guitarPattern (3));
        EXPECT_EQ (r.getState(), GuitarRandom (5).getState());
    }
}

TEST (GuitarRows, SecondBar)
{
    auto p = guitarPreset (1);
    p.variation = 0.0f;
    p.intensity = 0.0f; // change = 0: variable rows draw once and stay

    // Intensity ≤ 0.24 keeps the rows from step 12 on, but the appended 12 and 14 replace them.
    {
        GuitarRandom r (9);
        const auto bar = varyGuitarBar (guitarPattern (1), p, r);
        EXPECT_EQ (steps (bar), (std::vector<std::int32_t> { 0, 3, 5, 6, 8, 10, 12, 14, 15 }));
        EXPECT_EQ (bar[6], row (12, 1, 5, guitarRoleOpen, false, false, true));
        EXPECT_EQ (bar[7], row (14, 1, 3, guitarRoleOpen, false, false, true));
        EXPECT_EQ (bar[8], row (15, 1, 0, guitarRoleAccentPalm, true));
        EXPECT_EQ (bar[5].interval, 6); // step 10 keeps its interval at low intensity
        GuitarRandom reference (9);
        for (const auto& r0 : guitarPattern (1))
            if (r0.variable)
                reference.next();
        EXPECT_EQ (r.getState(), reference.getState());
    }

    // The Hybrid/Guitar intensity 0.64: rows from step 12 on are left out, 11, 12 (interval 5), 14 and
    // 15 are added; step 10 moves to interval 5.
    p.intensity = 0.64f;
    {
        GuitarRandom r (9);
        const auto bar = varyGuitarBar (guitarPattern (1), p, r);
        EXPECT_EQ (steps (bar), (std::vector<std::int32_t> { 0, 3, 5, 6, 8, 10, 11, 12, 14, 15 }));
        EXPECT_EQ (bar[5].interval, 5);
        EXPECT_EQ (bar[6], row (11, 1, 7, guitarRoleOpen, true, false, true));
        EXPECT_EQ (bar[7], row (12, 1, 5, guitarRoleLead, true, false, true));
        EXPECT_EQ (bar[8], row (14, 1, 3, guitarRoleLead, false, false, true));
    }

    // Above 0.72 the step-12 lead jumps an octave.
    p.intensity = 0.8f;
    {
        GuitarRandom r (9);
        const auto bar = varyGuitarBar (guitarPattern (0), p, r);
        const auto it = std::find_if (bar.begin(), bar.end(), [] (const GuitarRow& x) { return x.step == 12; });
        ASSERT_NE (it, bar.end());
        EXPECT_EQ (*it, row (12, 1, 12, guitarRoleLead, true, false, true));
    }
}

TEST (GuitarRows, RowVelocity)
{
    auto p = guitarPreset (1);
    p.velocityJitter = 0;
    struct Case
    {
        std::int32_t step;
        bool accent;
        std::int32_t velocity;
    };
    // 96 + round (0.78 * weight * 18): weights 1 (bar start), 0.55 (beat), 0.22 (even), 0 (odd), +0.65 accented.
    const Case cases[] = {
        { 0, true, 119 },
        { 0, false, 110 },
        { 4, false, 104 },
        { 8, true, 113 },
        { 2, false, 99 },
        { 6, true, 108 },
        { 1, false, 96 },
        { 15, true, 105 },
    };
    for (const auto& c : cases)
    {
        GuitarRandom r (1);
        EXPECT_EQ (guitarRowVelocity (row (c.step, 1, 0, guitarRolePalmMute, c.accent), p, r), c.velocity)
            << "step " << c.step << " accent " << c.accent;
        EXPECT_EQ (r.getState(), GuitarRandom (1).getState()); // no jitter, no draw
    }

    // Jitter: −j + next mod (2j + 1), one draw; the result is clamped to 1..127.
    p.velocityJitter = 10;
    GuitarRandom r (1);
    EXPECT_EQ (guitarRowVelocity (row (1, 1, 0, guitarRolePalmMute), p, r), 96 - 10 + (std::int32_t) (0x42021u % 21u));
    p.baseVelocity = 200;
    EXPECT_EQ (guitarRowVelocity (row (1, 1, 0, guitarRolePalmMute), p, r), 127);
    p.baseVelocity = -50;
    EXPECT_EQ (guitarRowVelocity (row (1, 1, 0, guitarRolePalmMute), p, r), 1);
}

//==============================================================================
TEST (GuitarEvents, AddNoteLengthAndSlide)
{
    auto p = guitarPreset (1);
    p.velocityJitter = 0;
    const auto pitches = guitarScalePitches (p);
    std::vector<GuitarEvent> events;
    GuitarRandom r (1);

    addGuitarNote (events, row (2, 2, 3, guitarRoleLead, false, false, true, true), 2, p, pitches, 60, r);
    addGuitarNote (events, row (4, 0, 7, guitarRoleOpen), 36, p, pitches, 60, r); // t = 9 beats: past the loop
    p.gate = 0.01f;                                                               // floor of 0.05 * step, then 0.1 * step
    addGuitarNote (events, row (4, 0, 7, guitarRoleOpen), 4, p, pitches, 60, r);
    p.slides = 0;
    p.gate = 1.0f;
    addGuitarNote (events, row (31, 3, 0, guitarRoleLead, false, false, false, true), 31, p, pitches, 60, r);

    ASSERT_EQ (events.size(), 3u);
    EXPECT_DOUBLE_EQ (events[0].start, 0.5);
    EXPECT_DOUBLE_EQ (events[0].length, 0.78f * 0.25 * 2);
    EXPECT_EQ ((int) events[0].pitch, 63);
    EXPECT_EQ (events[0].role, guitarRoleSlide);
    EXPECT_DOUBLE_EQ (events[1].length, 0.025); // max (0.05 * 0.25, 0.1 * 0.25)
    EXPECT_EQ ((int) events[1].pitch, 67);
    EXPECT_DOUBLE_EQ (events[2].start, 7.75);
    EXPECT_DOUBLE_EQ (events[2].length, 0.25);  // 3 steps cut at the loop's end
    EXPECT_EQ (events[2].role, guitarRoleLead); // slides off: the row keeps its role
}

TEST (GuitarEvents, FinishMergesTrimsAndClamps)
{
    auto p = guitarPreset (1);
    p.pitchLow = 50;
    p.pitchHigh = 70;
    auto ev = [] (double start, double length, std::int32_t pitch, std::int32_t velocity, bool accent, std::int32_t ri = 0) {
        GuitarEvent e;
        e.start = start;
        e.length = length;
        e.pitch = pitch;
        e.velocity = velocity;
        e.accent = accent;
        e.ratchetIndex = ri;
        return e;
    };

    std::vector<GuitarEvent> events {
        ev (1.0, 0.2, 60, 100, true),
        ev (-0.5, 1.0, 60, 100, false),      // before the loop: removed
        ev (0.5, 2.0, 40, 300, false),       // trimmed to 0.5, pitch to 50, velocity to 127
        ev (1.0, 0.2, 61, 90, false),        // same start, unaccented after an accented one: dropped
        ev (1.0 + 1e-12, 0.2, 62, 90, true), // same start, accented: replaces
        ev (3.0, 0.0, 60, 90, true),         // no length: removed
        ev (8.0, 1.0, 60, 90, true),         // at the loop's end: removed
        ev (7.9, 5.0, 90, 0, false),         // cut at the end: 0.1; pitch 70, velocity 1
        ev (2.0, 0.5, 60, 90, false, 1),
        ev (2.0, 0.5, 64, 90, false, 0), // sorts before the ratchet index 1 event and is replaced by it
    };
    finishGuitarEvents (events, p);

    ASSERT_EQ (events.size(), 4u);
    EXPECT_DOUBLE_EQ (events[0].start, 0.5);
    EXPECT_NEAR (events[0].length, 0.5, 1e-9);
    EXPECT_EQ ((int) events[0].pitch, 50);
    EXPECT_EQ (events[0].velocity, 127);
    EXPECT_EQ ((int) events[1].pitch, 62);
    EXPECT_NEAR (events[1].length, 0.2, 1e-12);
    EXPECT_EQ ((int) events[2].pitch, 60);
    EXPECT_EQ (events[2].ratchetIndex, 1);
    EXPECT_DOUBLE_EQ (events[2].length, 0.5);
    EXPECT_NEAR (events[3].length, 0.1, 1e-12);
    EXPECT_EQ ((int) events[3].pitch, 70);
    EXPECT_EQ (events[3].velocity, 1);

    // Without trimToNext only the loop's end cuts.
    p.trimToNext = 0;
    std::vector<GuitarEvent> loose { ev (0.0, 3.0, 60, 100, true), ev (1.0, 0.5, 60, 100, true) };
    finishGuitarEvents (loose, p);
    ASSERT_EQ (loose.size(), 2u);
    EXPECT_DOUBLE_EQ (loose[0].length, 3.0);
}

TEST (GuitarEvents, WritingRoundsHalvesToEvenAndStopsAtThePatternEnd)
{
    auto ev = [] (double start, double length) {
        GuitarEvent e;
        e.start = start;
        e.length = length;
        e.pitch = 200;
        e.velocity = 90;
        return e;
    };
    // 1.00125 beats = 400.5 hundredths → 400; 0.00625 beats = 2.5 → 2; 7.9975 beats = 3199 is the last
    // start written.
    const auto notes = guitarNotesFromEvents ({ ev (1.00125, 0.00625), ev (7.9975, 4.0), ev (7.99875, 1.0) });
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].note.start, 400);
    EXPECT_EQ (notes[0].note.length, 2);
    EXPECT_EQ ((int) notes[0].note.pitch, 127);
    EXPECT_EQ (notes[1].note.start, 3199);
    EXPECT_EQ (notes[1].note.length, 1);
}

//==============================================================================
// Golden riffs, computed once by an independent re-implementation of the style from its
// description (xorshift and single-precision arithmetic emulated separately).

TEST (GuitarGolden, GenrePresetSeed1)
{
    expectGolden (generateNotes (guitarPreset (1)), {
                                                        { 0, 78, 60, 117, 1, 0, 0, "AccentPalm" },
                                                        { 200, 78, 67, 104, 0, 0, 2, "Open" },
                                                        { 400, 78, 70, 98, 0, 0, 4, "Lead" },
                                                        { 600, 100, 72, 98, 1, 0, 6, "Lead" },
                                                        { 700, 78, 60, 95, 0, 0, 7, "PalmMute" },
                                                        { 900, 78, 60, 93, 0, 0, 9, "PalmMute" },
                                                        { 1000, 78, 67, 109, 0, 0, 10, "PalmMute" },
                                                        { 1200, 78, 65, 105, 0, 0, 12, "Open" },
                                                        { 1400, 156, 63, 102, 1, 0, 14, "Lead" },
                                                        { 1600, 78, 60, 127, 1, 0, 16, "AccentPalm" },
                                                        { 1800, 78, 67, 95, 0, 0, 18, "Open" },
                                                        { 2000, 78, 70, 110, 0, 0, 20, "Lead" },
                                                        { 2200, 100, 72, 102, 1, 0, 22, "Lead" },
                                                        { 2300, 78, 60, 90, 0, 0, 23, "PalmMute" },
                                                        { 2500, 78, 60, 90, 0, 0, 25, "PalmMute" },
                                                        { 2600, 78, 65, 104, 0, 0, 26, "PalmMute" },
                                                        { 2700, 78, 67, 100, 1, 0, 27, "Open" },
                                                        { 2800, 78, 65, 113, 1, 0, 28, "Lead" },
                                                        { 3000, 78, 63, 94, 0, 0, 30, "Lead" },
                                                        { 3100, 78, 60, 102, 1, 0, 31, "AccentPalm" },
                                                    });
}

TEST (GuitarGolden, HotSeed12345WithDoubleStroke)
{
    auto p = guitarPreset (12345);
    p.intensity = 0.8f;
    expectGolden (generateNotes (p), {
                                         { 0, 78, 60, 127, 1, 0, 0, "AccentPalm" },
                                         { 100, 78, 60, 103, 0, 0, 1, "PalmMute" },
                                         { 400, 78, 63, 96, 0, 0, 4, "Open" },
                                         { 600, 39, 65, 95, 0, 0, 6, "Ratchet" },
                                         { 650, 39, 65, 98, 0, 1, 6, "Ratchet" },
                                         { 700, 78, 60, 94, 0, 0, 7, "PalmMute" },
                                         { 800, 78, 60, 110, 1, 0, 8, "AccentPalm" },
                                         { 1000, 156, 67, 105, 1, 0, 10, "Open" },
                                         { 1400, 78, 63, 94, 0, 0, 14, "Open" },
                                         { 1500, 78, 67, 105, 1, 0, 15, "Open" },
                                         { 1600, 78, 60, 117, 1, 0, 16, "AccentPalm" },
                                         { 1700, 78, 60, 92, 0, 0, 17, "PalmMute" },
                                         { 2000, 78, 63, 110, 0, 0, 20, "Open" },
                                         { 2200, 78, 65, 106, 0, 0, 22, "Open" },
                                         { 2300, 78, 60, 86, 0, 0, 23, "Open" },
                                         { 2400, 78, 60, 113, 1, 0, 24, "AccentPalm" },
                                         { 2600, 100, 65, 117, 1, 0, 26, "Open" },
                                         { 2700, 78, 67, 109, 1, 0, 27, "Open" },
                                         { 2800, 78, 72, 118, 1, 0, 28, "Lead" },
                                         { 3000, 78, 63, 100, 0, 0, 30, "Lead" },
                                         { 3100, 78, 60, 95, 1, 0, 31, "AccentPalm" },
                                     });
}

TEST (GuitarGolden, SixteenStepRangeSeed3)
{
    // Step length 0.5 beats: 16 generator steps, bars of 8; both passes meet at beat 4.
    auto p = guitarPreset (3);
    p.stepBeats = 0.5;
    expectGolden (generateNotes (p), {
                                         { 0, 156, 60, 127, 1, 0, 0, "Hybrid" },
                                         { 400, 156, 60, 95, 0, 0, 2, "PalmMute" },
                                         { 600, 156, 72, 109, 1, 0, 3, "Open" },
                                         { 1000, 156, 70, 94, 0, 0, 5, "Open" },
                                         { 1200, 156, 67, 95, 0, 0, 6, "PalmMute" },
                                         { 1600, 156, 60, 111, 1, 0, 8, "Hybrid" },
                                         { 2000, 156, 60, 108, 0, 0, 10, "PalmMute" },
                                         { 2200, 156, 72, 115, 1, 0, 11, "Open" },
                                         { 2600, 156, 60, 86, 0, 0, 13, "Open" },
                                         { 2800, 156, 65, 115, 1, 0, 14, "Hybrid" },
                                     });
}

TEST (GuitarGolden, QuietSeed42)
{
    // Intensity 0.3: no leads or hybrids in the first bar, intervals within a fifth.
    auto p = guitarPreset (42);
    p.intensity = 0.3f;
    p.variation = 0.6f;
    expectGolden (generateNotes (p), {
                                         { 0, 78, 60, 113, 1, 0, 0, "Open" },
                                         { 200, 78, 60, 103, 0, 0, 2, "PalmMute" },
                                         { 300, 78, 67, 105, 1, 0, 3, "Open" },
                                         { 500, 78, 67, 89, 0, 0, 5, "Open" },
                                         { 600, 78, 67, 89, 0, 0, 6, "PalmMute" },
                                         { 800, 78, 60, 106, 1, 0, 8, "Open" },
                                         { 1100, 78, 63, 99, 0, 0, 11, "Open" },
                                         { 1300, 78, 60, 86, 0, 0, 13, "PalmMute" },
                                         { 1400, 78, 65, 104, 1, 0, 14, "Open" },
                                         { 1600, 78, 60, 115, 1, 0, 16, "Open" },
                                         { 1800, 78, 60, 100, 0, 0, 18, "PalmMute" },
                                         { 1900, 78, 67, 106, 1, 0, 19, "Open" },
                                         { 2100, 78, 67, 87, 0, 0, 21, "Open" },
                                         { 2200, 78, 67, 106, 0, 0, 22, "PalmMute" },
                                         { 2400, 78, 60, 109, 1, 0, 24, "Open" },
                                         { 2700, 78, 63, 86, 0, 0, 27, "Open" },
                                         { 2800, 78, 65, 95, 0, 0, 28, "Open" },
                                         { 3000, 78, 63, 92, 0, 0, 30, "Open" },
                                         { 3100, 78, 60, 101, 1, 0, 31, "AccentPalm" },
                                     });
}

//==============================================================================
TEST (GuitarInvariants, ManySeeds)
{
    struct Shape
    {
        genretest::StyleShape values;
        int baseNote;
    };
    // { name, intensity, density, variation, syncopation, step beats, low, high, scale }, base note
    const Shape shapes[] = {
        { { "genre values", 0.64f, 0.76f, 0.34f, 0.58f, 0.25, 48, 84, 4 }, 60 },
        { { "hot", 0.95f, 1.0f, 1.0f, 1.0f, 0.25, 40, 76, 2 }, 43 },
        { { "quiet", 0.1f, 0.2f, 0.9f, 0.1f, 0.25, 52, 88, 3 }, 52 },
        { { "16 steps", 0.8f, 0.76f, 0.34f, 0.58f, 0.5, 45, 81, 5 }, 45 },
        { { "odd steps", 0.75f, 0.76f, 0.5f, 0.58f, 8.0 / 13.0, 43, 79, 13 }, 47 },
        { { "narrow", 0.8f, 0.76f, 0.5f, 0.58f, 0.25, 62, 63, 14 }, 62 },
        { { "reversed", 0.8f, 0.76f, 0.5f, 0.58f, 0.25, 70, 60, 4 }, 64 },
        { { "user scale", 0.7f, 0.76f, 0.5f, 0.58f, 0.25, 0, 127, 99 }, 0 },
    };

    for (const auto& shape : shapes)
    {
        const auto& v = shape.values;
        SCOPED_TRACE (v.what);
        for (std::uint32_t i = 0; i < 400; ++i)
        {
            auto p = v.applyTo (guitarPreset (i * 2654435761u));
            p.baseNote = shape.baseNote;

            const auto notes = generateNotes (p);
            ASSERT_FALSE (notes.empty());
            ASSERT_TRUE (genretest::notesFitThePattern (notes)) << "seed " << p.seed;
            // Every bar starts with a step-0 row, so the first note is always on step 0.
            ASSERT_EQ (notes.front().note.start, 0) << "seed " << p.seed;

            if (v.low <= v.high)
                for (const auto& n : notes)
                {
                    ASSERT_GE ((int) n.note.pitch, v.low) << "seed " << p.seed;
                    ASSERT_LE ((int) n.note.pitch, v.high) << "seed " << p.seed;
                }
        }
    }
}

TEST (GuitarInvariants, MalformedLengthsStayBounded)
{
    // Not reachable from the frame (which always passes positive lengths), but a zero, negative or
    // not-a-number step length must neither hang nor overflow.
    for (double stepBeats : { 0.0, -0.25, std::nan (""), 1e-300, 1e300, 4.0 })
        for (double loopBeats : { 8.0, 0.0, -8.0, 1e9 })
        {
            auto p = guitarPreset (17);
            p.stepBeats = stepBeats;
            p.loopBeats = loopBeats;
            const auto notes = generateNotes (p);
            EXPECT_LE (notes.size(), 128u);
            for (const auto& n : notes)
                EXPECT_LT (n.note.start, 3200);
        }
}

//==============================================================================
// Writing into a riff.

using GuitarRiffTest = genretest::GenreRiffTest;

TEST_F (GuitarRiffTest, WritesNotesVolumesAndRecordsFromStepZeroWhateverTheRange)
{
    auto& r = riff (2);
    r.setStepRange ({ 8, 15 });                                              // the range plays no part: notes still start at step 0
    riffArticulations[2] = { KvNoteArticulation {}, KvNoteArticulation {} }; // stale records are dropped

    const auto preset = guitarPreset (12345);
    auto hot = preset;
    hot.intensity = 0.8f;
    const auto expected = generateNotes (hot);
    generateGuitar (r, hot);

    const juce::ScopedLock sl (r.lock);
    // The double stroke on step 6 writes twice: the second sets the step's volume.
    genretest::expectRiffHolds (r, expected);
    ASSERT_FALSE (r.notes.empty());
    EXPECT_EQ (r.notes.front().start, 0);
    riffArticulations[2].clear();
}

TEST_F (GuitarRiffTest, SixteenStepRangeReachesTheLastSteps)
{
    // With step length 0.5 beats every generator step is two riff steps; the notes start on even
    // riff steps and spread over the whole pattern.
    auto& r = riff (0);
    r.setStepRange ({ 0, 15 });
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        auto p = guitarPreset (seed);
        p.stepBeats = 0.5;
        {
            const juce::ScopedLock sl (r.lock);
            r.notes.clear();
        }
        generateGuitar (r, p);
        const juce::ScopedLock sl (r.lock);
        ASSERT_FALSE (r.notes.empty());
        for (const auto& n : r.notes)
            ASSERT_EQ (n.start % 200, 0) << "seed " << seed;
        ASSERT_GE (r.notes.back().start, 2400) << "seed " << seed;
        ASSERT_LE (r.notes.back().start, 3000) << "seed " << seed;
    }
    riffArticulations[0].clear();
}
