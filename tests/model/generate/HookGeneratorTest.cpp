// The Hook style: motif choice, degree anchors, pitch picking and whole event lists for fixed
// seeds.

#include "model/generate/GenreTestPresets.h"
#include "model/generate/KvGenreStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using genretest::cMinorPitches;
using genretest::hookPreset;

namespace
{
// A flat, printable copy of one event, with the flags as 0 or 1, so that whole event lists can be
// compared in one EXPECT_EQ.
struct Row
{
    // The tables below fill these by position. They are all int, so swapping two of them still
    // compiles and silently gives the table columns another meaning; rowsOf, the printer and the
    // tables have to change together.
    int start, length, pitch, velocity, muted, ratchet, lead, ratchetIndex, step;
    // Only the pointer is held, not the text, so the string has to outlive the row.
    const char* role;
};

bool operator== (const Row& a, const Row& b)
{
    // The role is compared by its text, because two equal strings may sit at different addresses
    // and == on the pointers would then fail.
    return a.start == b.start && a.length == b.length && a.pitch == b.pitch && a.velocity == b.velocity
        && a.muted == b.muted && a.ratchet == b.ratchet && a.lead == b.lead && a.ratchetIndex == b.ratchetIndex
        && a.step == b.step && std::strcmp (a.role, b.role) == 0;
}

// GoogleTest prints failing values through this operator; without it a mismatch would show as raw
// bytes. The columns follow the tables, but the role comes without quotes, so a printed row needs
// them added before it can serve as table text.
std::ostream& operator<< (std::ostream& os, const Row& r)
{
    return os << "{ " << r.start << ", " << r.length << ", " << r.pitch << ", " << r.velocity << ", " << r.muted
              << ", " << r.ratchet << ", " << r.lead << ", " << r.ratchetIndex << ", " << r.step << ", " << r.role << " }";
}

std::vector<Row> rowsOf (const std::vector<HookEvent>& events)
{
    std::vector<Row> rows;
    for (const auto& e : events)
        rows.push_back ({ e.start, e.length, e.pitch, e.velocity, e.muted ? 1 : 0, e.ratchet ? 1 : 0, e.lead ? 1 : 0,
                          e.ratchetIndex, e.step, e.role });
    return rows;
}

// Builds a new engine from the preset's seed on each call, so a result does not depend on earlier
// calls. Steps in the events count from firstStep, while starts are absolute, in hundredths of a
// step: with firstStep 2, step 0 starts at 200.
std::vector<HookEvent> hookEvents (const KvGenerationPreset& p, int firstStep, int stepCount)
{
    KvGenreEngine engine (p.seed);
    return generateHookEvents (p, engine, cMinorPitches (p.pitchLow, p.pitchHigh), firstStep, stepCount);
}

// Whole event lists of fixed (preset, seed) pairs, muted events included: start, length, pitch,
// velocity, muted, ratchet, lead, ratchet index, step, role.
const std::vector<Row> hookSeed1 = {
    { 0, 78, 60, 104, 0, 0, 1, 0, 0, "Lead" },
    { 200, 78, 75, 101, 0, 0, 0, 0, 2, "Normal" },
    { 400, 78, 79, 93, 0, 0, 0, 0, 4, "Normal" },
    { 700, 78, 77, 104, 0, 0, 0, 0, 7, "Normal" },
    { 800, 78, 72, 115, 0, 0, 1, 0, 8, "Lead" },
    { 1100, 78, 77, 90, 0, 0, 0, 0, 11, "Normal" },
    { 1200, 78, 79, 112, 0, 0, 1, 0, 12, "Lead" },
    { 1400, 78, 70, 102, 0, 0, 0, 0, 14, "Normal" },
    { 1600, 78, 79, 100, 0, 0, 1, 0, 16, "Lead" },
    { 2100, 78, 77, 95, 0, 0, 0, 0, 21, "Normal" },
    { 2200, 78, 77, 92, 0, 0, 0, 0, 22, "Normal" },
    { 2400, 78, 79, 96, 0, 0, 1, 0, 24, "Lead" },
    { 2600, 78, 74, 92, 0, 0, 0, 0, 26, "Normal" },
    { 2800, 156, 72, 103, 0, 0, 1, 0, 28, "Lead" },
    { 3100, 78, 72, 97, 0, 0, 0, 0, 31, "Normal" },
};

// A one-step note sounds for 78 of its step's 100 units. The lead at 2800 comes from the second
// motif's row at step 12: 16 + 12 = 28, and its length of two steps gives 2 * 78 = 156.
const std::vector<Row> hookSeed99 = {
    { 0, 78, 72, 101, 0, 0, 1, 0, 0, "Lead" },
    { 200, 78, 77, 100, 0, 0, 0, 0, 2, "Normal" },
    { 400, 78, 79, 105, 0, 0, 0, 0, 4, "Normal" },
    { 700, 78, 75, 92, 0, 0, 0, 0, 7, "Normal" },
    { 800, 78, 72, 106, 0, 0, 1, 0, 8, "Lead" },
    { 1100, 78, 75, 83, 0, 0, 0, 0, 11, "Normal" },
    { 1200, 78, 77, 103, 0, 0, 1, 0, 12, "Lead" },
    { 1600, 78, 79, 103, 0, 0, 1, 0, 16, "Lead" },
    { 1900, 78, 70, 99, 0, 0, 0, 0, 19, "Normal" },
    { 2200, 78, 75, 101, 0, 0, 0, 0, 22, "Normal" },
    { 2400, 78, 79, 99, 0, 0, 1, 0, 24, "Lead" },
    { 2600, 78, 62, 104, 0, 0, 0, 0, 26, "Normal" },
    { 2800, 156, 72, 102, 0, 0, 1, 0, 28, "Lead" },
    { 3100, 78, 79, 96, 0, 0, 0, 0, 31, "Normal" },
};

// Played from step 2, so start = (2 + step) * 100 and step 28 lands on 3000. A ratchet splits one
// step into halves, as at 1400 and 1450: each part is 39 long and the second is 10 quieter. The
// ghost at 2400 is the one muted row.
const std::vector<Row> hookLong5 = {
    { 200, 78, 72, 120, 0, 0, 1, 0, 0, "Lead" },
    { 300, 78, 77, 89, 0, 0, 0, 0, 1, "Normal" },
    { 500, 78, 75, 84, 0, 0, 0, 0, 3, "Normal" },
    { 600, 78, 79, 94, 0, 0, 0, 0, 4, "Normal" },
    { 800, 78, 70, 83, 0, 0, 0, 0, 6, "Normal" },
    { 1000, 78, 75, 104, 0, 0, 1, 0, 8, "Lead" },
    { 1100, 78, 77, 88, 0, 0, 0, 0, 9, "Normal" },
    { 1300, 78, 74, 87, 0, 0, 0, 0, 11, "Normal" },
    { 1400, 39, 67, 117, 0, 1, 1, 0, 12, "Ratchet" },
    { 1450, 39, 67, 107, 0, 1, 1, 1, 12, "Ratchet" },
    { 1800, 78, 79, 112, 0, 0, 1, 0, 16, "Lead" },
    { 2000, 78, 84, 103, 0, 0, 0, 0, 18, "Normal" },
    { 2100, 39, 84, 99, 0, 1, 0, 0, 19, "Ratchet" },
    { 2150, 39, 84, 89, 0, 1, 0, 1, 19, "Ratchet" },
    { 2300, 78, 75, 97, 0, 0, 0, 0, 21, "Normal" },
    { 2400, 40, 72, 48, 1, 0, 0, 0, 22, "GhostMute" },
    { 2500, 78, 75, 87, 0, 0, 0, 0, 23, "Normal" },
    { 2600, 78, 79, 113, 0, 0, 1, 0, 24, "Lead" },
    { 2900, 78, 75, 93, 0, 0, 0, 0, 27, "Normal" },
    { 3000, 78, 79, 120, 0, 0, 1, 0, 28, "Lead" },
};

const std::vector<Row> hookShort8 = {
    { 0, 156, 72, 118, 0, 0, 1, 0, 0, "Lead" },
    { 600, 78, 80, 91, 0, 0, 0, 0, 6, "Normal" },
    { 800, 156, 72, 115, 0, 0, 1, 0, 8, "Lead" },
    { 1200, 156, 72, 113, 0, 0, 1, 0, 12, "Lead" },
};

} // namespace

// Pins the two intensity borders from both sides: 0.3499 still gives six rows and 0.35 gives
// eight, 0.7199 gives eight and 0.72 gives ten, so a border value belongs to the longer motif.
TEST (HookGenerator, MotifSizeFollowsIntensity)
{
    struct Case
    {
        float intensity;
        std::size_t first;
        std::size_t second;
    };
    const Case cases[] = {
        { 0.0f, 6, 6 },
        { 0.3499f, 6, 6 },
        { 0.35f, 8, 8 },
        { 0.68f, 8, 8 },
        { 0.7199f, 8, 8 },
        { 0.72f, 10, 10 },
        { 1.0f, 10, 10 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (selectHookMotif (false, c.intensity).size(), c.first) << c.intensity;
        EXPECT_EQ (selectHookMotif (true, c.intensity).size(), c.second) << c.intensity;
    }
}

TEST (HookGenerator, MotifRowsAsWritten)
{
    // Expected values come in the order step, length, velocity offset, anchor, lead, degree. The
    // step counts from the start of the bar, in the second motif too.
    auto same = [] (const HookMotifRow& r, int step, int length, int velocity, bool anchor, bool lead, int degree) {
        return r.step == step && r.length == length && r.velocityOffset == velocity && r.anchor == anchor && r.lead == lead
            && r.degree == degree;
    };
    const auto& shortFirst = selectHookMotif (false, 0.2f);
    EXPECT_TRUE (same (shortFirst[0], 0, 2, 16, true, true, 0));
    EXPECT_TRUE (same (shortFirst[3], 8, 2, 12, true, true, 2));
    EXPECT_TRUE (same (shortFirst[5], 14, 1, -2, false, false, 4));

    const auto& shortSecond = selectHookMotif (true, 0.2f);
    EXPECT_TRUE (same (shortSecond[1], 3, 1, -2, false, false, 3));
    EXPECT_TRUE (same (shortSecond[4], 10, 1, -3, false, false, 1));
    EXPECT_TRUE (same (shortSecond[5], 12, 2, 16, true, true, 0));

    const auto& mediumFirst = selectHookMotif (false, 0.5f);
    EXPECT_TRUE (same (mediumFirst[2], 4, 1, 8, true, false, 4));
    EXPECT_TRUE (same (mediumFirst[5], 11, 1, -5, false, false, 3));
    EXPECT_TRUE (same (mediumFirst[7], 14, 1, 0, false, false, 5));

    const auto& mediumSecond = selectHookMotif (true, 0.5f);
    EXPECT_TRUE (same (mediumSecond[0], 0, 1, 14, true, true, 4));
    EXPECT_TRUE (same (mediumSecond[6], 12, 2, 18, true, true, 0));
    EXPECT_TRUE (same (mediumSecond[7], 15, 1, -8, false, false, 0));

    const auto& longFirst = selectHookMotif (false, 0.9f);
    EXPECT_TRUE (same (longFirst[1], 1, 1, -7, false, false, 1));
    EXPECT_TRUE (same (longFirst[3], 4, 1, 10, true, false, 4));
    EXPECT_TRUE (same (longFirst[9], 14, 1, 2, false, false, 5));

    const auto& longSecond = selectHookMotif (true, 0.9f);
    EXPECT_TRUE (same (longSecond[2], 3, 1, -7, false, false, 6));
    EXPECT_TRUE (same (longSecond[7], 11, 1, -5, false, false, 2));
    EXPECT_TRUE (same (longSecond[9], 15, 1, -8, false, false, 0));
}

// The anchors are positions in the sorted interval list, not semitones: in C minor the fifth is
// index 4, where the list holds 7. They are valid only for the list they were found in.
TEST (HookGenerator, IntervalsAndDegreeAnchors)
{
    struct Case
    {
        std::vector<int> pitches;
        int base;
        // Semitones above the base note, folded into 0 to 11: from base 58, pitch 55 is 3 below
        // and becomes 9, the same as 67, so the two collapse into one entry.
        std::vector<int> intervals;
        HookDegreeAnchors anchors; // root, second, third, fifth, seventh
    };
    // In the row based on 58 the list holds 11 but not 10, and the seventh takes the 11 at index 2
    // rather than the 9, although both are one away from 10.
    const Case cases[] = {
        // C minor from C: every anchor found exactly.
        { cMinorPitches (60, 72), 60, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 1, 2, 4, 6 } },
        // Pentatonic major: no 10 or 11, nearest is 9.
        { { 60, 62, 64, 67, 69, 72 }, 60, { 0, 2, 4, 7, 9 }, { 0, 1, 2, 3, 4 } },
        // Whole tone: no 7, 6 and 8 tie, the first wins.
        { { 60, 62, 64, 66, 68, 70 }, 60, { 0, 2, 4, 6, 8, 10 }, { 0, 1, 2, 3, 5 } },
        // Intervals are taken from the base note and sorted; repeats collapse.
        { { 55, 57, 58, 67, 69 }, 58, { 0, 9, 11 }, { 0, 0, 0, 1, 2 } },
        // A single interval: every anchor is index 0.
        { { 61 }, 60, { 1 }, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto intervals = listScaleIntervals (c.pitches, c.base);
        EXPECT_EQ (intervals, c.intervals);
        const auto a = findHookDegreeAnchors (intervals);
        EXPECT_EQ (a.root, c.anchors.root);
        EXPECT_EQ (a.second, c.anchors.second);
        EXPECT_EQ (a.third, c.anchors.third);
        EXPECT_EQ (a.fifth, c.anchors.fifth);
        EXPECT_EQ (a.seventh, c.anchors.seventh);
    }
    // An empty list still gives index 0, so a caller has to test for an empty list itself before
    // using an anchor as an index.
    const auto none = findHookDegreeAnchors ({});
    EXPECT_EQ (none.third + none.fifth + none.second + none.seventh, 0);
}

TEST (HookGenerator, DegreePitches)
{
    auto p = hookPreset (1); // base 60, range 60..84: the octave fit aims near 74.88
    const auto pitches = cMinorPitches (60, 84);
    const auto intervals = listScaleIntervals (pitches, 60);

    struct Case
    {
        // The shift is in octaves and is added after the fit: degree 0 is fitted to 72 first, then
        // +1 gives 84 and -1 gives 60.
        int degree, shift, expected;
    };
    const Case cases[] = {
        { 0, 0, 72 }, // k = round (14.88 / 12) = 1
        { 4, 0, 79 }, // G: 67 lifted by k = round (7.88 / 12) = 1
        { 6, 0, 70 }, // B-flat: 70, k = round (4.88 / 12) = 0
        { 0, 1, 84 },
        { 0, -1, 60 },
        { 7, 0, 72 },  // index past the list wraps an octave up: 72, k = 0
        { -1, 0, 70 }, // below the list: 58, lifted to 70
        { 4, 1, 79 },  // 91 is out of range: the nearest G of the scale
    };
    for (const auto& c : cases)
        EXPECT_EQ (pickDegreePitch (p, pitches, intervals, c.degree, c.shift), c.expected) << c.degree << " " << c.shift;

    // No intervals: the scale pitch nearest the base note (lower on ties), or the clamped base note.
    p.baseNote = 66;
    EXPECT_EQ (pickDegreePitch (p, { 60, 65, 67, 80 }, {}, 3, 1), 65);
    p.baseNote = 140;
    EXPECT_EQ (pickDegreePitch (p, {}, {}, 3, 1), 127);

    // Target class absent from the pitches: the nearest pitch of any class.
    p.baseNote = 60;
    // The fit gives C at 72, which is not in the list; 70 is 2 away and 61 is 11 away, so 70 is
    // taken.
    EXPECT_EQ (pickDegreePitch (p, { 61, 70 }, { 0 }, 0, 0), 70);
}

TEST (HookGenerator, ShortRangesUseOnlyTheFirstBar)
{
    for (int count : { 1, 5, 9, 16 })
        for (std::uint32_t seed = 1; seed <= 40; ++seed)
            for (const auto& e : hookEvents (hookPreset (seed), 3, count))
            {
                EXPECT_LT (e.step, count);
                // Steps are relative to the range, starts are not: with the range beginning at
                // step 3, step 5 starts at 800.
                EXPECT_EQ (e.start, (3 + e.step) * 100);
            }

    // More than 16 steps plays the second bar from step 16.
    bool secondBar = false;
    // In a range of 17 steps only step 16 can come from the second motif. The test asks for one
    // hit over the ten seeds, not for one per seed.
    for (std::uint32_t seed = 1; seed <= 10; ++seed)
        for (const auto& e : hookEvents (hookPreset (seed), 0, 17))
            secondBar = secondBar || e.step == 16;
    EXPECT_TRUE (secondBar);
}

TEST (HookGenerator, HookPresetUsesMediumMotifsWithoutRatchetsOrGhosts)
{
    std::set<int> mediumSteps;
    for (const auto& r : selectHookMotif (false, 0.68f))
        mediumSteps.insert (r.step);
    // Motif steps begin again at 0 in the second bar while event steps run on, so its row at step
    // 12 is event step 28.
    for (const auto& r : selectHookMotif (true, 0.68f))
        mediumSteps.insert (r.step + 16);

    for (std::uint32_t seed = 1; seed <= 200; ++seed)
        for (const auto& e : hookEvents (hookPreset (seed), 0, 32))
        {
            EXPECT_FALSE (e.muted);
            EXPECT_FALSE (e.ratchet);
            // A subset check: an event has to fall on a motif step, but a motif step may stay
            // silent. Seed 99 leaves out step 14, which seed 1 plays.
            EXPECT_EQ (mediumSteps.count (e.step), 1u) << e.step;
        }
}

TEST (HookGenerator, RatchetPairsAndGhostRests)
{
    // The checks below run only for events that turn up; these flags make the test fail if no seed
    // produced a ratchet or a ghost.
    bool sawRatchet = false, sawGhost = false;
    for (std::uint32_t seed = 1; seed <= 300; ++seed)
    {
        auto p = hookPreset (seed);
        p.intensity = 0.9f;
        p.variation = 0.8f;
        p.ghostMutes = 1;
        const auto events = hookEvents (p, 0, 32);

        for (std::size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            if (i > 0)
            {
                // Equal starts are allowed, so a reader of the list may rely on ascending order
                // but not on distinct starts.
                EXPECT_LE (events[i - 1].start, e.start);
            }

            if (e.ratchet && e.ratchetIndex == 0)
            {
                sawRatchet = true;
                // Its partner follows 50 hundredths later (events at the same start may sit between).
                auto partner = std::find_if (events.begin() + (long) i + 1, events.end(), [&e] (const HookEvent& x) {
                    return x.ratchet && x.ratchetIndex == 1 && x.step == e.step;
                });
                // Ends the test if there is no partner, since the next lines dereference the
                // iterator.
                ASSERT_NE (partner, events.end());
                EXPECT_EQ (partner->start, e.start + 50);
                EXPECT_EQ (partner->velocity, e.velocity - 10);
                EXPECT_EQ ((int) partner->pitch, (int) e.pitch);
                EXPECT_STREQ (e.role, "Ratchet");
                EXPECT_GE (e.length, 8);
                EXPECT_LE (e.length, 90);
            }

            if (e.muted)
            {
                sawGhost = true;
                EXPECT_STREQ (e.role, "GhostMute");
                EXPECT_EQ (e.length, 40);
                EXPECT_EQ (e.velocity, 48);
                // Whatever sounds before the ghost and is not a ratchet ends at its start.
                for (std::size_t j = 0; j < i; ++j)
                {
                    // Events at the ghost's own start are left out, as they do not sound before
                    // it. In hookLong5 the note at 2300 ends at 2378, ahead of the ghost at 2400.
                    if (! events[j].muted && ! events[j].ratchet && events[j].start < e.start)
                    {
                        EXPECT_LE (events[j].start + events[j].length, e.start);
                    }
                }
            }
            else if (! e.ratchet)
            {
                EXPECT_GE (e.length, 1);
                EXPECT_LE (e.length, 180);
            }
        }
    }
    EXPECT_TRUE (sawRatchet);
    EXPECT_TRUE (sawGhost);
}

TEST (HookGenerator, NoScalePitchesGiveTheClampedBaseNote)
{
    auto p = hookPreset (4);
    // 130 lies above the top MIDI pitch, 127, so the expected pitch shows the clamp and not just
    // the base note.
    p.baseNote = 130;
    KvGenreEngine engine (4);
    const auto events = generateHookEvents (p, engine, {}, 0, 32);
    ASSERT_FALSE (events.empty());
    for (const auto& e : events)
        EXPECT_EQ ((int) e.pitch, 127);
}

// These lists also pin the order and number of random draws: one draw more or less early on shifts
// what the later ones get, and so changes pitches and velocities even where the musical rules are
// the same.
TEST (HookGenerator, EventListsForFixedSeeds)
{
    EXPECT_EQ (rowsOf (hookEvents (hookPreset (1), 0, 32)), hookSeed1);
    EXPECT_EQ (rowsOf (hookEvents (hookPreset (99), 0, 32)), hookSeed99);

    auto longer = hookPreset (5);
    longer.intensity = 0.9f;
    longer.ghostMutes = 1;
    longer.variation = 0.6f;
    EXPECT_EQ (rowsOf (hookEvents (longer, 2, 30)), hookLong5);

    auto shorter = hookPreset (8);
    shorter.intensity = 0.3f;
    EXPECT_EQ (rowsOf (hookEvents (shorter, 0, 16)), hookShort8);
}
