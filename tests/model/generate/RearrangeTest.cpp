/*
 * Checks how the dice shuffle a riff of 32 steps, each 100 units of note time long, moving loose
 * notes and step records while locked notes stay put. A test takes a riff from the fixture,
 * usually stamps its step records with markSteps so each can be recognised later, adds notes, and
 * rearranges. Since the outcome depends on the random seed, most tests loop over many seeds and
 * assert rules that hold for every arrangement, not one expected result. Where movement itself
 * must be shown, evidence is gathered across the seeds and judged after the loop.
 */
#include "model/generate/DiceGeneratorFixture.h"

namespace rearrange_test
{

using dicetest::describe;
using dicetest::DiceGeneratorTest;
using dicetest::drawsSince;
using dicetest::note;

namespace
{
using RearrangeTest = DiceGeneratorTest;

// Every step record tells where it came from: volume = step + 1.
void markSteps (KvSequencer& riff)
{
    // Stamps all 128 records, not just the 32 in the riff, so a write past the riff's end shows
    // up. Density follows from volume, e.g. step 9 gets volume 10 and density 3, so a record whose
    // fields were separated fails (volume - 1) % 7 + 1 == density.
    for (int i = 0; i < 128; ++i)
    {
        riff.steps[i].volume = (std::uint8_t) (i + 1);
        riff.steps[i].density = (std::uint8_t) (i % 7 + 1);
    }
}

// Half-open range, widened to int so that the result compares directly with range() and failures
// print as numbers.
std::vector<int> volumes (const KvSequencer& riff, int first, int end)
{
    std::vector<int> v;
    for (int i = first; i < end; ++i)
        v.push_back (riff.steps[i].volume);
    return v;
}

// Takes a copy, so sorting leaves the caller's order alone. Comparing sorted volumes with range()
// proves a permutation: nothing lost, nothing doubled.
std::vector<int> sorted (std::vector<int> v)
{
    std::sort (v.begin(), v.end());
    return v;
}

std::vector<int> range (int first, int end)
{
    std::vector<int> v;
    for (int i = first; i < end; ++i)
        v.push_back (i);
    return v;
}

struct Counter : KvSequencer::Listener
{
    int steps = 0;
    int notes = 0;
    void stepsChanged() override { ++steps; }
    void notesChanged() override { ++notes; }
};
} // namespace

TEST_F (RearrangeTest, WithoutNotesTheStepRecordsArePermuted)
{
    bool moved = false;

    for (int seed = 1; seed <= 20; ++seed)
    {
        auto& r = freshRiff();
        markSteps (r);
        // The loop variable hides the helper of the same name, hence the qualified call.
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.rearrange();

        EXPECT_TRUE (r.notes.empty());
        EXPECT_EQ (sorted (volumes (r, 0, 32)), range (1, 33));
        EXPECT_EQ (volumes (r, 32, 128), range (33, 129)); // past the riff nothing moves
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (r.steps[i].density, (r.steps[i].volume - 1) % 7 + 1) << "records travel whole";

        // The pass count (of nothing) and the one segment's shuffle.
        EXPECT_EQ (drawsSince (dicetest::seed (seed), r.dice.random), 2);
        // A single seed may legitimately shuffle back to the original order, so movement is only
        // required of the twenty seeds together.
        moved = moved || volumes (r, 0, 32) != range (1, 33);
    }

    EXPECT_TRUE (moved);
}

TEST_F (RearrangeTest, LockedNotesStayAndCutTheRiffIntoSegments)
{
    // Segments: steps 2..9, 11..24 and 28..31.
    const KvNoteList locked { note (1000, 100, 64, true), note (0, 200, 60, true), note (2500, 300, 67, true) };

    for (int seed = 1; seed <= 20; ++seed)
    {
        auto& r = freshRiff();
        markSteps (r);
        r.notes = locked;
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.rearrange();

        // Sorted by start, otherwise untouched.
        EXPECT_EQ (describe (r.notes), "0/200@60L 1000/100@64L 2500/300@67L ");

        // The steps under the locked notes: 0/200 covers 0 and 1, 1000/100 covers 10, and 2500/300
        // covers 25 to 27.
        for (int step : { 0, 1, 10, 25, 26, 27 })
            EXPECT_EQ (r.steps[step].volume, step + 1);

        // With no loose notes, records are shuffled only inside their own segment, so steps 2..9
        // still hold volumes 3..10 in some order.
        EXPECT_EQ (sorted (volumes (r, 2, 10)), range (3, 11));
        EXPECT_EQ (sorted (volumes (r, 11, 25)), range (12, 26));
        EXPECT_EQ (sorted (volumes (r, 28, 32)), range (29, 33));
    }
}

TEST_F (RearrangeTest, NotesCarryTheRecordOfTheirStartStep)
{
    std::set<std::pair<int, int>> places;

    for (int seed = 1; seed <= 100; ++seed)
    {
        auto& r = freshRiff();
        markSteps (r);
        // Pushed out of start order on purpose: pitch 62 sits on step 1 (volume 2) and pitch 60 on
        // step 0 (volume 1).
        r.notes.push_back (note (100, 100, 62));
        r.notes.push_back (note (0, 100, 60));
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.rearrange();

        // Still a permutation here, because the two one-step notes take the records of steps 0 and
        // 1 and the rests take those of steps 2..31.
        EXPECT_EQ (sorted (volumes (r, 0, 32)), range (1, 33));
        ASSERT_EQ (r.notes.size(), 2u);

        for (const auto& n : r.notes)
        {
            EXPECT_EQ (n.length, 100);
            const int step = n.start / 100;
            EXPECT_EQ (r.steps[step].volume, n.pitch == 60 ? 1 : 2) << describe (r.notes);
        }

        places.insert ({ r.notes[0].start, r.notes[1].start });
    }

    EXPECT_GT (places.size(), 20u);
}

TEST_F (RearrangeTest, EverySegmentKeepsItsLengthAndNotesMoveBetweenSegments)
{
    // Locked notes at steps 8 and 20 leave the segments 0..7, 9..19 and 21..31.
    const std::vector<std::pair<int, int>> segments { { 0, 8 }, { 9, 20 }, { 21, 32 } };
    auto segmentOf = [&] (int step) {
        for (size_t k = 0; k < segments.size(); ++k)
            if (step >= segments[k].first && step < segments[k].second)
                return (int) k;
        // The locked steps 8 and 20 belong to no segment.
        return -1;
    };

    int crossings = 0;

    for (int seed = 1; seed <= 200; ++seed)
    {
        auto& r = freshRiff();
        markSteps (r);
        r.notes.push_back (note (800, 100, 90, true));
        r.notes.push_back (note (2000, 100, 91, true));
        // Unlocked notes of one to three steps; a pitch names each note.
        const std::vector<KvNote> loose { note (0, 300, 40), note (400, 100, 41), note (500, 200, 42),
                                          note (1000, 300, 43), note (1500, 100, 44), note (2200, 200, 45),
                                          note (2600, 300, 46), note (3000, 100, 47) };
        for (const auto& n : loose)
            r.notes.push_back (n);

        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.rearrange();

        ASSERT_EQ (r.notes.size(), 10u) << describe (r.notes);
        // Locked notes come first in the list, which is why the loop over loose notes below starts
        // at index 2.
        EXPECT_EQ (r.notes[0], note (800, 100, 90, true));
        EXPECT_EQ (r.notes[1], note (2000, 100, 91, true));

        // Rests take the records of the segment's steps after its notes' total length, so records
        // move as a whole but need not stay a permutation; the locked notes' steps keep theirs.
        EXPECT_EQ (r.steps[8].volume, 9);
        EXPECT_EQ (r.steps[20].volume, 21);
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_TRUE (r.steps[i].volume >= 1 && r.steps[i].volume <= 32);
            EXPECT_EQ (r.steps[i].density, (r.steps[i].volume - 1) % 7 + 1);
        }

        std::vector<bool> covered (32, false);
        // Marking the locked steps as taken catches a note placed wholly on one of them, which the
        // segment comparison would miss since both ends give -1.
        covered[8] = covered[20] = true;

        for (size_t i = 2; i < r.notes.size(); ++i)
        {
            const auto& n = r.notes[i];
            const auto original = std::find_if (loose.begin(), loose.end(), [&] (auto& o) { return o.pitch == n.pitch; });
            ASSERT_NE (original, loose.end());
            EXPECT_EQ (n.length, original->length);
            EXPECT_FALSE (n.locked);

            const int first = n.start / 100;
            const int end = first + n.length / 100;
            EXPECT_EQ (segmentOf (first), segmentOf (end - 1)) << "a note crosses a locked note: " << describe (r.notes);
            for (int s = first; s < end; ++s)
            {
                // Must stop the test before covered, with its 32 entries, is indexed out of range.
                ASSERT_LT (s, 32);
                EXPECT_FALSE (covered[(size_t) s]) << describe (r.notes);
                covered[(size_t) s] = true;
            }

            // The record of the note's old start step travels with it.
            EXPECT_EQ (r.steps[first].volume, original->start / 100 + 1);
            crossings += segmentOf (first) != segmentOf (original->start / 100);
        }
    }

    EXPECT_GT (crossings, 0);
}

// Lengths round down to whole steps, but never below one: 25 becomes 100, 250 becomes 200 and 199
// becomes 100. Positions are left unchecked, so no seed is set.
TEST_F (RearrangeTest, WrittenBackNotesKeepWholeStepsAndLoseTheirFlags)
{
    auto& r = freshRiff();
    KvNote continuation = note (1000, 300, 43);
    continuation.continuation = true;
    continuation.splitPair = true;
    r.notes.push_back (note (0, 25, 40));
    r.notes.push_back (note (300, 250, 41));
    r.notes.push_back (note (700, 199, 42));
    r.notes.push_back (continuation);
    r.dice.rearrange();

    // Rearranging changes starts and order, so notes are looked up by their unique pitch. The size
    // check also keeps operator[] from inventing a missing note.
    std::map<int, KvNote> byPitch;
    for (const auto& n : r.notes)
        byPitch[n.pitch] = n;

    ASSERT_EQ (byPitch.size(), 4u);
    EXPECT_EQ (byPitch[40].length, 100);
    EXPECT_EQ (byPitch[41].length, 200);
    EXPECT_EQ (byPitch[42].length, 100);
    EXPECT_EQ (byPitch[43].length, 300);
    EXPECT_FALSE (byPitch[43].continuation || byPitch[43].splitPair);
}

TEST_F (RearrangeTest, OverlappingNotesNeverSpillPastTheirSegment)
{
    // Ten four-step notes a step apart need 40 steps of a 32-step riff: what does not fit stays
    // where it was, and nothing is written past the riff or over the locked note.
    for (int seed = 1; seed <= 50; ++seed)
    {
        auto& r = freshRiff();
        markSteps (r);
        for (int i = 0; i < 10; ++i)
            r.notes.push_back (note (i * 100, 400, 50 + i));
        r.notes.push_back (note (2400, 100, 80, true));
        r.dice.random.setSeed (dicetest::seed (seed));
        r.dice.rearrange();

        ASSERT_EQ (r.notes.size(), 11u) << describe (r.notes);
        std::set<int> pitches;
        for (const auto& n : r.notes)
        {
            pitches.insert (n.pitch);
            EXPECT_LE (n.start + n.length, 3200) << describe (r.notes);
            if (! n.locked)
            {
                // Overlap test against the locked note's span, 2400 up to but excluding 2500; a
                // note ending exactly at 2400 is fine.
                EXPECT_FALSE (n.start < 2500 && n.start + n.length > 2400) << describe (r.notes);
            }
        }
        // Together with the size check this shows that no note was dropped or duplicated.
        EXPECT_EQ (pitches.size(), 11u);
        EXPECT_EQ (r.steps[24].volume, 25);
        EXPECT_EQ (volumes (r, 32, 128), range (33, 129));
    }
}

TEST_F (RearrangeTest, OneSeedGivesOneArrangement)
{
    // The explicit reference return type matters: plain auto would deduce a copy of the riff.
    auto setUpRiff = [this] (int i) -> KvSequencer& {
        auto& r = freshRiff (i);
        markSteps (r);
        for (int k = 0; k < 9; ++k)
            r.notes.push_back (note (k * 350, 100 + (k % 3) * 100, 60 + k, k == 4));
        r.dice.random.setSeed (dicetest::seed (11));
        return r;
    };

    auto& a = setUpRiff (0);
    auto& b = setUpRiff (1);
    a.dice.rearrange();
    b.dice.rearrange();

    EXPECT_EQ (a.notes, b.notes);
    EXPECT_EQ (volumes (a, 0, 128), volumes (b, 0, 128));
    // Equal generator states afterwards mean both runs also consumed the random sequence alike.
    EXPECT_EQ (a.dice.random.getSeed(), b.dice.random.getSeed());
}

TEST_F (RearrangeTest, TheRiffTellsItsListenersUnlessItIsLocked)
{
    auto& r = freshRiff();
    markSteps (r);
    r.notes.push_back (note (0, 100, 60));
    Counter counter;
    r.listeners.add (&counter);

    // Goes through the riff's own rearrange, not the dice's, since the notification and the lock
    // are tested at this level.
    r.rearrange();
    EXPECT_GE (counter.steps, 1);

    // Assignment resets the counts while the object keeps its address, so it remains registered.
    counter = Counter {};
    r.locked = true;
    const auto notesBefore = r.notes;
    const auto seedBefore = r.dice.random.getSeed();
    r.rearrange();
    EXPECT_EQ (counter.steps, 0);
    EXPECT_EQ (counter.notes, 0);
    EXPECT_EQ (r.notes, notesBefore);
    // An unchanged seed shows that a locked riff does not even draw a random number.
    EXPECT_EQ (r.dice.random.getSeed(), seedBefore);

    // The counter is a local while the riff belongs to the fixture, so it must be unregistered
    // before it goes out of scope.
    r.listeners.remove (&counter);
}

} // namespace rearrange_test
