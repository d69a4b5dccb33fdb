/*
 * Rolls riffs through generateLegacy and checks the notes, step volumes, step densities and bends
 * that the roll leaves in them. A test takes a riff from the fixture, sets the dice and any
 * existing or locked content, and only then rolls, because the roll works from what is already
 * there. The lane argument selects the content: 0 rolls notes, 2 volumes, 3 densities, 4 bends and
 * 5 all four, while 1 changes none of them. Positions and lengths count 100 to a step and the
 * pattern has 32 steps, so 3200 is its end. The dice seed does not fix the layout of the notes, so
 * the tests look at bounds, sorted values and extremes over many seeds instead of exact positions.
 */
#include "model/generate/DiceGeneratorFixture.h"
#include "model/core/EngineTestRiff.h"

#include <map>

namespace legacy_generator_test
{

using dicetest::describe;
using dicetest::DiceGeneratorTest;
using dicetest::drawsSince;
using dicetest::note;

namespace
{
// Some tests require the smallest and largest allowed result to turn up, not just to be respected,
// so the number of seeds has to be large enough for both ends of a range to be hit.
constexpr int seeds = 300;

// Sorting drops the order of the list but keeps duplicates, so two rolls compare equal when they
// hold the same lengths laid out differently.
std::vector<int> sortedLengths (const KvNoteList& notes)
{
    std::vector<int> v;
    for (const auto& n : notes)
        v.push_back (n.length);
    std::sort (v.begin(), v.end());
    return v;
}

// Works on pitches as sortedLengths does on lengths: a pitch used twice must appear twice in both
// rolls.
std::vector<int> sortedPitches (const KvNoteList& notes)
{
    std::vector<int> v;
    for (const auto& n : notes)
        v.push_back (n.pitch);
    std::sort (v.begin(), v.end());
    return v;
}

// Ten locked notes of distinct pitches, 1, 2 and 3 steps long, three steps apart: with Complexity
// 0 the target is met already, so a roll only gates and merges them.
void addLockedLadder (KvSequencer& riff)
{
    // Starts run from 0 to 2700, lengths repeat as 100, 200, 300, and pitches climb from 50 to 68
    // by twos. A three-step note ends exactly where the next one starts (600 + 300 = 900), so the
    // pitches must differ or the two would merge and the note count would drop.
    for (int i = 0; i < 10; ++i)
        riff.notes.push_back (note (i * 300, 100 * (i % 3 + 1), 50 + i * 2, true));
}

using LegacyGeneratorTest = DiceGeneratorTest;
} // namespace

// The count is drawn between 0.8 and 1.2 times the complexity's share of 32 steps, cut to whole
// numbers. Complexity 40 gives 12.8, hence 10 to 15. Complexity 0 still gives 1 to 2, and 100
// gives 25 to 38, which the 32 steps cap at 32.
TEST_F (LegacyGeneratorTest, NoteCountFollowsComplexity)
{
    // One-step notes (Note Length 0) without gates: every drawn note is placed and kept.
    struct Case
    {
        int complexity;
        int low;
        int high;
    };

    for (const auto& c : { Case { 40, 10, 15 }, Case { 0, 1, 2 }, Case { 100, 25, 32 }, Case { 70, 17, 26 } })
    {
        SCOPED_TRACE ("complexity " + std::to_string (c.complexity));
        std::set<int> counts;

        for (int seed = 1; seed <= seeds; ++seed)
        {
            auto& r = freshRiff();
            r.dice.riffComplexity = (std::uint8_t) c.complexity;
            r.dice.noteLength = 0;
            r.dice.articulationBypass = true;
            r.dice.random.setSeed (dicetest::seed (seed));
            r.dice.generateLegacy (5);

            counts.insert ((int) r.notes.size());
            // A set per roll catches doubled steps: insert reports false when a start is already
            // there.
            std::set<int> startsSeen;

            for (const auto& n : r.notes)
            {
                EXPECT_EQ (n.length, 100) << describe (r.notes);
                EXPECT_EQ (n.start % 100, 0);
                EXPECT_LT (n.start, 3200);
                EXPECT_FALSE (n.locked || n.continuation);
                EXPECT_TRUE (startsSeen.insert (n.start).second) << "two notes on one step: " << describe (r.notes);
            }
        }

        // The set is ordered, so its first and last elements are the extremes over all seeds.
        // Comparing for equality fails both when a roll leaves the range and when an end of the
        // range is never reached.
        EXPECT_EQ (*counts.begin(), c.low);
        EXPECT_EQ (*counts.rbegin(), c.high);
    }
}

TEST_F (LegacyGeneratorTest, LongNoteLengthFillsTheStepsPerNote)
{
    // Note Length 100 with ten notes in 32 steps: lower = upper = 3.2, so each note is 3 or 4 steps,
    // except that the note which meets the end of the free steps is cut to what is left.
    int rollsWithTen = 0;

    for (int seed = 1; seed <= seeds; ++seed)
    {
        auto& r = freshRiff();
        r.dice.noteLength = 100;
        r.dice.articulationBypass = true;
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.generateLegacy (5);

        int total = 0;
        for (const auto& n : r.notes)
        {
            // Four steps is the ceiling once there are ten or more notes, since 32 / 10 is 3.2 and
            // a larger count only lowers the average.
            EXPECT_LE (n.length, 400) << describe (r.notes);
            total += n.length;
        }
        EXPECT_LE (total, 3200);

        // With eleven notes the average falls to about 2.9 steps, so notes of two steps become
        // legitimate; the floor of three holds only for exactly ten.
        if (r.notes.size() != 10)
            continue;

        ++rollsWithTen;
        // The one note allowed below three steps is the one cut off at the end of the free steps.
        const auto shortNotes = std::count_if (r.notes.begin(), r.notes.end(),
                                               [] (const KvNote& n) { return n.length < 300; });
        EXPECT_LE (shortNotes, 1) << describe (r.notes);
    }

    // Guards against an empty test: if ten notes hardly ever came up, the check on short notes
    // would pass without having looked at anything.
    EXPECT_GT (rollsWithTen, 10);
}

TEST_F (LegacyGeneratorTest, OneDiceSeedGivesOneDrawSequence)
{
    // Layout shuffles come from fresh generators, but what the dice draws does not depend on them:
    // note lengths, the pitch multiset, velocities, densities and bends repeat for one seed.
    auto configure = [] (KvSequencer& r) {
        // Gates stay off because merging depends on which notes end up as neighbours. With two
        // different layouts, one riff could merge a pair that the other keeps apart, and the
        // sorted lists would differ.
        r.dice.articulationBypass = true;
        r.dice.densityNoteAmount = 100;
        r.dice.bendNoteAmount = 60;
        r.dice.bendShapes = KvBendShapes (0x1fff);
        r.dice.random.setSeed (dicetest::seed (777));
    };

    auto& a = riff (0);
    auto& b = riff (1);
    configure (a);
    configure (b);
    a.dice.generateLegacy (5);
    b.dice.generateLegacy (5);

    // Notes are compared sorted because their positions may differ between the two riffs. Bends
    // and steps do not depend on the note layout, so they are compared in place.
    EXPECT_EQ (sortedLengths (a.notes), sortedLengths (b.notes));
    EXPECT_EQ (sortedPitches (a.notes), sortedPitches (b.notes));
    EXPECT_EQ (a.bends, b.bends);

    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (a.steps[i], b.steps[i]) << "step " << i;

    // Equal generator states at the end show that neither riff drew a number more than the other,
    // even one whose result is not visible in the content.
    EXPECT_EQ (a.dice.random.getSeed(), b.dice.random.getSeed());
}

TEST_F (LegacyGeneratorTest, GatesStayWithinTheStaccatoBounds)
{
    // The expected gates fit a low bound of 25 that rises by 2 for each point of staccato above
    // 50, and a high bound that rises from 25 by 2 per point up to 50. Staccato 10 gives 25 to 45,
    // and 75 gives 75 to 125.
    struct Case
    {
        int staccato;
        int low;
        int high;
    };

    for (const auto& c : { Case { 0, 25, 25 }, Case { 100, 125, 125 }, Case { 50, 25, 125 }, Case { 25, 25, 75 },
                           Case { 75, 75, 125 }, Case { 10, 25, 45 } })
    {
        SCOPED_TRACE ("staccato " + std::to_string (c.staccato));
        std::set<int> gates;

        for (int seed = 1; seed <= 100; ++seed)
        {
            auto& r = freshRiff();
            r.dice.riffComplexity = 0;
            r.dice.staccatoNotes = (std::uint8_t) c.staccato;
            r.dice.random.setSeed (dicetest::seed (seed));
            addLockedLadder (r);
            // Copied before the roll, since the roll rewrites the lengths in place of the
            // whole-step ones the gates are measured against.
            const auto before = r.notes;
            r.dice.generateLegacy (0);

            ASSERT_EQ (r.notes.size(), before.size()) << describe (r.notes);
            // The copy is in start order, so sorting the result the same way lets both be walked
            // with one index.
            std::sort (r.notes.begin(), r.notes.end(), [] (auto& x, auto& y) { return x.start < y.start; });

            for (size_t i = 0; i < before.size(); ++i)
            {
                // A gate replaces only the last step of a note, so the steps before it are
                // subtracted. The -1 keeps an exact multiple from counting its last step as whole:
                // 300 gives 2, and a rolled length of 225 then yields a gate of 25.
                const int whole = (before[i].length - 1) / 100;
                EXPECT_EQ (r.notes[i].start, before[i].start);
                EXPECT_EQ ((int) r.notes[i].pitch, (int) before[i].pitch);
                EXPECT_TRUE (r.notes[i].locked);
                gates.insert (r.notes[i].length - whole * 100);
            }
        }

        EXPECT_EQ (*gates.begin(), c.low);
        EXPECT_EQ (*gates.rbegin(), c.high);
    }
}

TEST_F (LegacyGeneratorTest, EqualGateBoundsDrawNothing)
{
    // Ten kept notes: the roll draws the target, ten pitch-list entries and one gate per note only
    // when the bounds differ.
    for (const auto& [staccato, draws] : std::vector<std::pair<int, int>> { { 0, 11 }, { 100, 11 }, { 50, 21 } })
    {
        auto& r = freshRiff();
        r.dice.riffComplexity = 0;
        r.dice.staccatoNotes = (std::uint8_t) staccato;
        r.dice.random.setSeed (dicetest::seed (42));
        addLockedLadder (r);
        r.dice.generateLegacy (0);
        EXPECT_EQ (drawsSince (dicetest::seed (42), r.dice.random), draws) << "staccato " << staccato;
    }
}

TEST_F (LegacyGeneratorTest, TouchingNotesOfOnePitchMerge)
{
    // The expected text lists start/length@pitch for each note, with L for a locked one and a
    // space after each, the last included.
    struct Case
    {
        int staccato;
        bool bypass;
        std::string expected;
    };

    const std::vector<Case> cases = {
        { 100, false, "0/225@60L " },           // the first note's gate reaches the second: one note
        { 0, false, "0/25@60L 100/25@60L " },   // gates of 25 leave a gap
        { 100, true, "0/100@60L 100/100@60L " } // no gates, no merge
    };

    for (const auto& c : cases)
    {
        auto& r = freshRiff();
        r.dice.riffComplexity = 0;
        r.dice.staccatoNotes = (std::uint8_t) c.staccato;
        r.dice.articulationBypass = c.bypass;
        // At staccato 100 both gates are 125, so the notes cover 0 to 125 and 100 to 225, and
        // their union is one note of length 225. At staccato 0 they cover 0 to 25 and 100 to 125
        // and stay apart. Being locked does not keep a note from merging.
        r.notes.push_back (note (0, 100, 60, true));
        r.notes.push_back (note (100, 100, 60, true));
        r.dice.generateLegacy (0);

        EXPECT_EQ (describe (r.notes), c.expected) << "staccato " << c.staccato << " bypass " << c.bypass;
    }
}

TEST_F (LegacyGeneratorTest, SeededRollsKeepEveryLaneWithinItsBounds)
{
    // Each row is one full dice setting. The ranges count their end as a possible value, so { 3, 3
    // } pins every draw to 3.
    struct Case
    {
        const char* name;
        int complexity, noteLength, staccato, rootNotes, pitchLow, pitchHigh;
        bool repeat, bypass;
        int densityAmount, bendAmount;
        juce::Range<int> volumes, densities, bends;
    };

    const std::vector<Case> cases = {
        { "defaults", 40, 50, 50, 35, 48, 84, true, false, 0, 0, { 60, 127 }, { 1, 4 }, { 1, 3 } },
        { "dense and short", 100, 0, 0, 0, 60, 72, true, false, 100, 100, { 0, 127 }, { 2, 8 }, { 1, 12 } },
        { "sparse and long", 0, 100, 100, 100, 36, 96, false, false, 50, 30, { 100, 100 }, { 3, 3 }, { 2, 2 } },
        { "no repeats", 60, 30, 70, 50, 40, 52, false, true, 25, 75, { 20, 40 }, { 1, 2 }, { 0, 5 } },
        { "narrow range", 80, 70, 30, 35, 61, 62, false, false, 10, 10, { 60, 127 }, { 1, 4 }, { 1, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (int seed = 1; seed <= 150; ++seed)
        {
            auto& r = freshRiff();
            auto& d = r.dice;
            d.riffComplexity = (std::uint8_t) c.complexity;
            d.noteLength = (std::uint8_t) c.noteLength;
            d.staccatoNotes = (std::uint8_t) c.staccato;
            d.rootNotes = (std::uint8_t) c.rootNotes;
            d.pitchRange = { c.pitchLow, c.pitchHigh };
            d.repeatNotes = c.repeat;
            d.articulationBypass = c.bypass;
            d.densityNoteAmount = (std::uint8_t) c.densityAmount;
            d.bendNoteAmount = (std::uint8_t) c.bendAmount;
            d.volumeRange = c.volumes;
            d.densityRange = c.densities;
            d.bendRange = c.bends;
            // Sets bits 0, 2, 7, 10 and 12. The gaps between them let the shape check below notice
            // a shape that was not selected.
            d.bendShapes = KvBendShapes (0b1010010000101);
            d.random.setSeed (dicetest::seed (seed));
            d.generateLegacy (5);

            // The same count formula as in NoteCountFollowsComplexity. Here lo only serves to keep
            // hi at least one above it, as with complexity 0, where hi is 2. The count is not held
            // to lo, because merging can take notes away after they were placed.
            const float t = (float) c.complexity / 100.0f * 32.0f;
            const int lo = std::max (1, (int) (0.8f * t));
            const int hi = std::max (lo + 1, (int) (1.2f * t));
            ASSERT_GE ((int) r.notes.size(), 1);
            ASSERT_LE ((int) r.notes.size(), std::min (hi, 32)) << describe (r.notes);

            // Sorted in a copy, because the checks on neighbours need time order and the list need
            // not be in it.
            auto byStart = r.notes;
            std::stable_sort (byStart.begin(), byStart.end(), [] (auto& x, auto& y) { return x.start < y.start; });

            for (size_t i = 0; i < byStart.size(); ++i)
            {
                const auto& n = byStart[i];
                EXPECT_EQ (n.start % 100, 0);
                EXPECT_LT (n.start, 3200);
                EXPECT_GE ((int) n.pitch, c.pitchLow);
                EXPECT_LE ((int) n.pitch, c.pitchHigh);

                // Replacements for repeats come from the unsnapped pool; everything else is on the scale.
                if (c.repeat)
                {
                    EXPECT_TRUE (r.scale.isOnScale (n.pitch)) << (int) n.pitch;
                }

                if (c.bypass)
                {
                    EXPECT_EQ (n.length % 100, 0);
                    EXPECT_GE (n.length, 100);
                    // Generated notes never overlap: each run's items are laid end to end.
                    if (i + 1 < byStart.size())
                    {
                        EXPECT_LE (n.start + n.length, byStart[i + 1].start) << describe (byStart);
                    }
                }
                else
                {
                    EXPECT_GE (n.length, 25);
                }

                // After the merge no two notes of one pitch touch or overlap.
                if (! c.bypass)
                    for (size_t k = i + 1; k < byStart.size(); ++k)
                        if (byStart[k].pitch == n.pitch)
                        {
                            EXPECT_GT (byStart[k].start, n.start + n.length) << describe (byStart);
                        }
            }

            // Without repeats (and with notes laid out in time order) neighbours differ in pitch.
            if (! c.repeat && c.bypass)
            {
                for (size_t i = 0; i + 1 < byStart.size(); ++i)
                    EXPECT_NE ((int) byStart[i].pitch, (int) byStart[i + 1].pitch) << describe (byStart);
            }

            // The amount is a percentage of the 32 steps, cut to a whole number: 25 allows 8 steps
            // and 10 allows 3 (from 3.2).
            const int densityAmount = (int) ((float) c.densityAmount * 32.0f / 100.0f);
            int drawnDensities = 0;

            for (int i = 0; i < 128; ++i)
            {
                const auto& s = r.steps[i];
                // Steps 32 to 127 lie past the pattern and must still equal a default step after a
                // full roll.
                if (i >= 32)
                {
                    EXPECT_EQ (s, KvStep {}) << "step " << i;
                    continue;
                }

                EXPECT_GE (s.volume, c.volumes.getStart());
                EXPECT_LE (s.volume, c.volumes.getEnd());
                EXPECT_GE (s.density, c.densities.getStart());
                EXPECT_LE (s.density, c.densities.getEnd());
                // Steps that were not picked hold the start of the range. A picked step can draw
                // that same value and then goes uncounted, so the total is only an upper limit.
                drawnDensities += s.density != c.densities.getStart();
            }

            EXPECT_LE (drawnDensities, densityAmount);

            // The factor 0.5 lets at most half the steps bend: amount 30 gives 4 (from 4.8) and
            // amount 100 gives 16. Unlike the densities, this count is exact, since each picked
            // step adds its own bend.
            const int bendCount = (int) ((float) c.bendAmount * 0.5f * 32.0f / 100.0f);
            ASSERT_EQ ((int) r.bends.size(), bendCount);
            std::set<int> bendSteps;

            for (const auto& b : r.bends)
            {
                EXPECT_TRUE (bendSteps.insert (b.start).second);
                EXPECT_LT (b.start, 32);
                EXPECT_EQ (b.length, 1);
                EXPECT_TRUE (d.bendShapes.test (b.shape)) << (int) b.shape;
                EXPECT_GE (b.range, c.bends.getStart());
                EXPECT_LE (b.range, c.bends.getEnd());
            }

            // The order matters to playback, as EveryGeneratedBendIsFoundByTheEngine shows.
            EXPECT_TRUE (std::is_sorted (r.bends.begin(), r.bends.end(),
                                         [] (auto& x, auto& y) { return x.start < y.start; }));
        }
    }
}

TEST_F (LegacyGeneratorTest, EveryGeneratedBendIsFoundByTheEngine)
{
    // The engine looks the segment under the play position up by bisection over the list; a list
    // in draw order would hide most segments. Play the generated bends and see which steps bend.
    for (int seed = 1; seed <= 20; ++seed)
    {
        auto& r = freshRiff();
        r.dice.bendNoteAmount = 50;
        r.dice.bendRange = { 12, 12 };
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.generateLegacy (4);
        // Amount 50 gives 50 * 0.5 * 32 / 100 = 8 bends.
        ASSERT_EQ (r.bends.size(), 8u);

        lurvex::test::EngineTestRiff player;
        player.bends = r.bends;
        player.run (lurvex::test::EngineTestRiff::samplesForSteps (32) + 400);

        std::map<int, int> messagesPerStep;
        for (const auto& e : player.events)
            if ((e.bytes[0] & 0xF0) == 0xE0)
                ++messagesPerStep[(int) (e.sample / 1001) * 2 + (e.sample % 1001 >= 501 ? 1 : 0)];

        std::set<int> bending;
        for (const auto& [step, count] : messagesPerStep)
            if (count > 1)
                bending.insert (step);

        std::set<int> expected;
        for (const auto& b : r.bends)
            expected.insert (b.start);

        EXPECT_EQ (bending, expected) << "seed " << seed;
    }
}

TEST_F (LegacyGeneratorTest, HalfTheStepsBendAtFullAmount)
{
    auto& r = freshRiff();
    r.dice.bendNoteAmount = 100;
    // An old bend that must be replaced: if the roll only added to the list, there would be 17
    // entries instead of 16.
    r.bends.push_back ({ 3, 4, 2, 7 });
    r.dice.generateLegacy (4);

    ASSERT_EQ (r.bends.size(), 16u);
    std::set<int> starts;
    for (const auto& b : r.bends)
        starts.insert (b.start);
    EXPECT_EQ (starts.size(), 16u);

    // Amount 0 clears the list too.
    r.dice.bendNoteAmount = 0;
    r.dice.generateLegacy (4);
    EXPECT_TRUE (r.bends.empty());
}

TEST_F (LegacyGeneratorTest, EachLaneChangesOnlyItsOwnContent)
{
    // The flags say which content may differ after rolling the lane. Every other kind must come
    // through untouched, so each row tests for change and for the lack of it.
    struct Case
    {
        int lane;
        bool notes, volumes, densities, bends;
    };

    const std::vector<Case> cases = {
        { 0, true, false, false, false },
        { 1, false, false, false, false },
        { 2, false, true, false, false },
        { 3, false, false, true, false },
        { 4, false, false, false, true },
        { 5, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("lane " + std::to_string (c.lane));
        auto& r = freshRiff();
        r.dice.densityNoteAmount = 100;
        r.dice.bendNoteAmount = 100;
        // The ranges lie above the values that a fresh riff's steps hold, so looking at step 0 is
        // enough to tell whether the lane was written. The old note and the single old bend do the
        // same for their lanes.
        r.dice.volumeRange = { 100, 110 };
        r.dice.densityRange = { 5, 6 };
        r.notes.push_back (note (100, 100, 30));
        r.bends.push_back ({ 0, 32, 1, 1 });
        r.dice.random.setSeed (dicetest::seed (9));
        r.dice.generateLegacy ((std::uint8_t) c.lane);

        const bool notesChanged = ! (r.notes.size() == 1 && r.notes[0] == note (100, 100, 30));
        EXPECT_EQ (notesChanged, c.notes) << describe (r.notes);
        EXPECT_EQ (r.steps[0].volume >= 100, c.volumes);
        EXPECT_EQ (r.steps[0].density >= 5, c.densities);
        EXPECT_EQ (r.bends.size() == 16, c.bends);

        if (c.lane == 1)
        {
            EXPECT_EQ (drawsSince (dicetest::seed (9), r.dice.random), 1); // the target alone is drawn
        }
    }
}

TEST_F (LegacyGeneratorTest, LaneLocksAndStepLocksAreKept)
{
    auto& r = freshRiff();
    r.dice.densityNoteAmount = 100;
    r.dice.bendNoteAmount = 100;
    r.dice.volumeRange = { 100, 110 };
    r.dice.densityRange = { 5, 6 };
    r.notes.push_back (note (100, 100, 30));
    r.bends.push_back ({ 0, 32, 1, 1 });

    // Volume is locked on steps 0, 3, up to 30 and density on 1, 4, up to 31, so no step has both
    // locks. The values 7 and 9 lie outside the ranges being rolled, so an overwritten step cannot
    // keep its value by chance.
    for (int i = 0; i < 32; i += 3)
    {
        r.steps[i].volume = 7;
        r.steps[i].lockVolume = true;
        r.steps[i + 1].density = 9;
        r.steps[i + 1].lockDensity = true;
    }

    // The note and the bend carry no lock of their own; the lane locks alone must keep them
    // through a roll of all lanes.
    r.dice.lockPitch = true;
    r.dice.lockBend = true;
    r.dice.generateLegacy (5);

    EXPECT_EQ (describe (r.notes), "100/100@30 ");
    ASSERT_EQ (r.bends.size(), 1u);

    for (int i = 0; i < 32; ++i)
    {
        // Only the locked steps are held to a fixed value here. The others are checked against the
        // start of their range below.
        EXPECT_EQ (r.steps[i].volume, i % 3 == 0 ? 7 : r.steps[i].volume);
        EXPECT_EQ (r.steps[i].density, i % 3 == 1 ? 9 : r.steps[i].density);
        if (i % 3 != 0)
        {
            EXPECT_GE (r.steps[i].volume, 100);
        }
        if (i % 3 != 1)
        {
            EXPECT_GE (r.steps[i].density, 5);
        }
    }

    // The volume and density lane locks keep every step.
    r.dice.lockVolume = true;
    r.dice.lockDensity = true;
    KvStep before[128];
    // All 128 steps are copied, so the comparison also covers those past the pattern and the lock
    // flags already set.
    std::copy (std::begin (r.steps), std::end (r.steps), before);
    r.dice.generateLegacy (5);
    EXPECT_TRUE (std::equal (std::begin (r.steps), std::end (r.steps), before));
}

TEST_F (LegacyGeneratorTest, GeneratedNotesFillOnlyTheRunsBetweenLockedNotes)
{
    for (int seed = 1; seed <= seeds; ++seed)
    {
        auto& r = freshRiff();
        r.dice.riffComplexity = 100;
        r.dice.articulationBypass = true;
        r.dice.random.setSeed (dicetest::seed (seed));
        // Locked notes in list order that is not start order, one of them not on a step boundary.
        r.notes.push_back (note (2000, 300, 70, true));
        r.notes.push_back (note (450, 120, 71, true)); // touches steps 4..5
        r.notes.push_back (note (600, 100, 66));       // unlocked: replaced
        r.dice.generateLegacy (0);

        ASSERT_GE (r.notes.size(), 2u);
        // The locked notes stay first, in their order.
        EXPECT_EQ (r.notes[0], note (2000, 300, 70, true));
        EXPECT_EQ (r.notes[1], note (450, 120, 71, true));

        for (size_t i = 2; i < r.notes.size(); ++i)
        {
            const auto& n = r.notes[i];
            // Steps are treated as half-open spans. The locked notes take 4 to 6 (450 to 570
            // touches two steps) and 20 to 23, leaving runs of 4, 14 and 9 free steps. A note over
            // step 3 alone has end 4 and passes, while one more step would overlap. Bypassed gates
            // keep the lengths whole, so the division is exact.
            const int first = n.start / 100;
            const int end = first + n.length / 100;
            EXPECT_FALSE (first < 6 && end > 4) << describe (r.notes);
            EXPECT_FALSE (first < 23 && end > 20) << describe (r.notes);
            EXPECT_LE (end, 32);
            EXPECT_FALSE (n.locked);
        }
    }
}

TEST_F (LegacyGeneratorTest, NestedAndOverhangingLockedNotesLeaveTheirStepsAlone)
{
    for (int seed = 1; seed <= 100; ++seed)
    {
        auto& r = freshRiff();
        r.dice.riffComplexity = 100;
        r.dice.articulationBypass = true;
        r.dice.random.setSeed (dicetest::seed (seed));
        r.notes.push_back (note (0, 800, 70, true));    // steps 0..7
        // The nested note ends at 300, before the note around it. Taking the free run from the end
        // of the latest locked note would wrongly open steps 3 to 7, so the furthest end so far
        // has to count.
        r.notes.push_back (note (200, 100, 72, true));  // inside the first
        r.notes.push_back (note (3000, 600, 74, true)); // past the end of the pattern
        r.dice.generateLegacy (0);

        // The three locked notes stay at the front of the list, so the generated ones begin at
        // index 3. They have steps 8 to 29 to themselves.
        for (size_t i = 3; i < r.notes.size(); ++i)
        {
            const auto& n = r.notes[i];
            EXPECT_GE (n.start, 800) << describe (r.notes);
            EXPECT_LE (n.start + n.length, 3000) << describe (r.notes);
            EXPECT_GE (n.length, 100);
        }
    }

    // Only locked notes beyond the end: nothing is placed and nothing goes wrong.
    auto& r = freshRiff();
    r.dice.riffComplexity = 100;
    // Length 3300 covers all 32 steps and one more, so no free run is left although complexity 100
    // asks for at least 25 notes.
    r.notes.push_back (note (0, 3300, 70, true));
    r.dice.generateLegacy (0);
    ASSERT_EQ (r.notes.size(), 1u);
    EXPECT_EQ (r.notes[0].start, 0);
}

TEST_F (LegacyGeneratorTest, PitchesComeFromTheRootShareAndTheRange)
{
    // Root Notes 100: every note on the root; a one-pitch range off the root: every note on it,
    // even without repeats (there is nothing to replace them with).
    for (int seed = 1; seed <= 50; ++seed)
    {
        auto& r = freshRiff();
        r.dice.rootNotes = 100;
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.generateLegacy (5);
        for (const auto& n : r.notes)
            EXPECT_EQ (n.pitch % 12, 0) << describe (r.notes);

        auto& s = freshRiff();
        // Pitch 63 is 3 above a C, so the range holds no root at all and the root share has to
        // fall back on the one pitch there is.
        s.dice.pitchRange = { 63, 63 };
        s.dice.repeatNotes = false;
        s.dice.random.setSeed (dicetest::seed (seed));
        s.dice.generateLegacy (5);
        ASSERT_FALSE (s.notes.empty());
        for (const auto& n : s.notes)
            EXPECT_EQ ((int) n.pitch, 63);
    }

    // Root D: the root pool follows the scale's root.
    auto& r = freshRiff();
    r.scale.setRoot (2);
    // The pitch map is rebuilt after the root changes and before the roll, so that the pitches are
    // drawn for D instead of C.
    r.dice.pitchMap.buildScalePitchMap();
    r.dice.rootNotes = 100;
    r.dice.generateLegacy (5);
    for (const auto& n : r.notes)
        EXPECT_EQ (n.pitch % 12, 2);
}

TEST_F (LegacyGeneratorTest, FoldedMapReadsTheRangeAsRows)
{
    // Folded, rows are the scale's pitches: rows 0..6 of C minor are 0, 2, 3, 5, 7, 8, 10.
    auto& r = freshRiff();
    r.setFold (true);
    // These are row numbers, not pitches: the last row, 6, stands for pitch 10, which is therefore
    // the highest pitch a note may have.
    r.dice.pitchRange = { 0, 6 };
    r.dice.generateLegacy (5);
    ASSERT_FALSE (r.notes.empty());
    for (const auto& n : r.notes)
        EXPECT_LE ((int) n.pitch, 10) << describe (r.notes);
}

} // namespace legacy_generator_test
