/*
 * Checks the operations that lengthen a riff's notes or move content within a riff and between
 * riffs: the fill amount, copying notes, swapping, copying a whole riff and pasting a region.
 * Tests write the starting state straight into the riffs, run the operation and compare the notes
 * in list order together with the lanes, step records and callback log. Setup through plain fields
 * logs nothing, while setup through setters does, so a log is cleared or read only in part where
 * setters ran first.
 */
#include "model/riff/RiffEditFixture.h"

#include <algorithm>

namespace riff_copy_test
{

using namespace riffedit;

namespace
{
class RiffCopy : public RiffFixture
{
protected:
    std::vector<int> lane (const KvSequencer& r, int first, int end)
    {
        std::vector<int> v;
        for (int s = first; s < end; ++s)
            v.push_back (r.volumeLane[s]);
        return v;
    }
};

// Keeps the list order, so comparing two results also checks the order of the notes while leaving
// their lengths out.
std::vector<int> startsOf (const Notes& notes)
{
    std::vector<int> v;
    for (const auto& n : notes)
        v.push_back (n.start);
    return v;
}
} // namespace

//==================================================================================================
// Fill

TEST_F (RiffCopy, FillAmountLengthensTowardTheNextNoteAndBack)
{
    struct Case
    {
        const char* name;
        Notes notes;
        // Percentage of the free space between a note's end and the next later start, or the
        // pattern end at 3200 for the last note.
        int amount;
        int lockedBlock; // -1: none (4 blocks)
        Notes expected;
    };

    // Half the gap: 100 to 400 leaves 300 free, so the first note grows by 150 to 250; the last
    // has 3200 - 500 = 2700 free and grows by 1350 to 1450. In the second row both notes at 0 look
    // past each other to the start at 1000. In the third, the locked block begins at 800 and stops
    // the first note there, although the next note starts at 900.
    const Case cases[] = {
        { "half the gap", { note (0, 100), note (400, 100) }, 50, -1, { note (0, 250), note (400, 1450) } },
        { "whole gap; a note at the same start does not limit",
          { note (0, 100), note (0, 50, 62), note (1000, 100) },
          100,
          -1,
          { note (0, 1000), note (0, 1000, 62), note (1000, 2200) } },
        { "a locked block stops growth and is not filled", { note (0, 100), note (900, 100) }, 100, 1, { note (0, 800), note (900, 100) } },
    };

    // Four blocks over 32 steps are 800 hundredths each, so locked block 1 spans 800 to 1600 and
    // holds the note at 900.
    manager.gategridBlocksCount = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::fill (std::begin (r0.gategridLocks), std::end (r0.gategridLocks), false);
        if (c.lockedBlock >= 0)
            r0.gategridLocks[c.lockedBlock] = true;

        // The amount goes to 0 before the notes are replaced, so the fill below takes these notes'
        // lengths as its base and not those from an earlier row.
        r0.setFillAmount (0);
        setNotes (r0, c.notes);
        r0.setFillAmount ((std::uint8_t) c.amount);
        EXPECT_EQ (notesOf (r0), c.expected);

        // Back to 0: the lengths from before the fill.
        r0.setFillAmount (0);
        EXPECT_EQ (notesOf (r0), c.notes);
    }
}

// An amount of 150 is stored as 100 and closes the whole gap: 0 to 400, and 400 to the pattern end
// at 3200. Setting an amount also turns fillRandom off. On a locked riff the new amount is kept
// but the notes stay filled, so amount and lengths may disagree there.
TEST_F (RiffCopy, FillAmountIsCappedAndALockedRiffOnlyStoresIt)
{
    setNotes (r0, { note (0, 100), note (400, 100) });
    r0.fillRandom = true;
    r0.setFillAmount (150);
    EXPECT_EQ (r0.fillAmount, 100);
    EXPECT_FALSE (r0.fillRandom);
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 400), note (400, 2800) }));

    r0.locked = true;
    clearLogs();
    r0.setFillAmount (0);
    EXPECT_EQ (r0.fillAmount, 0);
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 400), note (400, 2800) }));
    EXPECT_EQ (take(), Log {}); // fillChanged only, which the log does not record
}

//==================================================================================================
// Copy notes, swap

TEST_F (RiffCopy, CopyNotesTakesOneVoiceWithVelocitiesAndKeepsLockedBlocks)
{
    auto& source = riff (1);
    setNotes (source, { note (0, 100, 60), note (0, 100, 64), note (0, 100, 67), note (1200, 100, 70) });
    // The lane is indexed by step, and a copied note brings the entry of the step it starts in: 0
    // for the chord, 12 for the note at 1200.
    source.volumeLane[0] = 90;
    source.volumeLane[12] = 0; // a silent lane entry arrives as 80
    source.bends = { bend (12, 2) };

    manager.gategridBlocksCount = 4; // block 0 = steps 0..7
    r0.gategridLocks[0] = true;
    // Starts in step 2, inside the locked block, so both this note and its lane entry must survive
    // the copy.
    setNotes (r0, { note (200, 100, 50) });
    r0.volumeLane[2] = 33;
    // Stretch and fill state start away from their defaults so that the reset by the copy shows.
    r0.stretchLevel = 1;
    r0.stretchHistory.push_back ({});
    r0.fillAmount = 40;

    r0.copyNotesFrom (&source);

    // The chord on step 0 falls in the locked block: the kept note wins there.
    EXPECT_EQ (notesOf (r0), (Notes { note (200, 100, 50), note (1200, 100, 70) }));
    EXPECT_EQ (r0.volumeLane[2], 33);
    EXPECT_EQ (r0.volumeLane[12], 80);
    EXPECT_EQ (r0.bends, source.bends);
    EXPECT_EQ (r0.stretchLevel, 0);
    EXPECT_TRUE (r0.stretchHistory.empty());
    EXPECT_EQ (r0.fillAmount, 0);
    // One pair of callbacks for the whole copy; the setup wrote fields directly and left no
    // entries.
    EXPECT_EQ (take(), (Log { "notes", "bends" }));

    // Without locks the chord arrives as its lowest note, with the source's velocity.
    r0.gategridLocks[0] = false;
    // With the block unlocked, nothing protects the note at 200 any more, so the second copy
    // replaces it too.
    r0.copyNotesFrom (&source);
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 100, 60), note (1200, 100, 70) }));
    EXPECT_EQ (r0.volumeLane[0], 90);
}

// Notes, bends, volume lane, fill amount and stretch state change places together. The step
// records and block flags stay with their riff, which is why both sides get distinct step volumes:
// an exchange would show at once.
TEST_F (RiffCopy, SwapExchangesContentButNotStepsOrBlocks)
{
    auto& other = riff (3);
    setNotes (r0, { note (0, 100, 60) });
    setNotes (other, { note (800, 200, 72) });
    r0.bends = { bend (1, 1) };
    r0.volumeLane[0] = 11;
    other.volumeLane[0] = 99;
    r0.steps[5].volume = 5;
    other.steps[5].volume = 120;
    r0.blockActive[2] = true;
    r0.fillAmount = 30;
    r0.stretchLevel = -1;
    // A history entry is a whole note list, so the swap has to carry it along with the level it
    // belongs to.
    r0.stretchHistory.push_back ({ note (0, 50) });

    r0.swapWith (&other);

    EXPECT_EQ (notesOf (r0), (Notes { note (800, 200, 72) }));
    EXPECT_EQ (notesOf (other), (Notes { note (0, 100, 60) }));
    EXPECT_TRUE (r0.bends.empty());
    EXPECT_EQ (other.bends.size(), 1u);
    EXPECT_EQ (r0.volumeLane[0], 99);
    EXPECT_EQ (other.volumeLane[0], 11);
    EXPECT_EQ (other.fillAmount, 30);
    EXPECT_EQ (r0.fillAmount, 0);
    EXPECT_EQ (other.stretchLevel, -1);
    EXPECT_EQ (other.stretchHistory.size(), 1u);
    EXPECT_TRUE (r0.stretchHistory.empty());

    EXPECT_EQ (r0.steps[5].volume, 5);
    EXPECT_EQ (other.steps[5].volume, 120);
    EXPECT_TRUE (r0.blockActive[2]);
    EXPECT_FALSE (other.blockActive[2]);
    // Both riffs announce the change, each to its own listeners.
    EXPECT_EQ (take (0), (Log { "notes", "bends" }));
    EXPECT_EQ (take (3), (Log { "notes", "bends" }));

    // Null and self are ignored.
    r0.swapWith (nullptr);
    r0.swapWith (&r0);
    r0.copyNotesFrom (nullptr);
    EXPECT_EQ (notesOf (r0), (Notes { note (800, 200, 72) }));
}

TEST_F (RiffCopy, CopyRiffTakesSettingsAndRhythmAndSkipsALockedRiff)
{
    auto& source = riff (2);
    // These setters may call listeners, but those of riff 2, so nothing from them lands in the log
    // of r0.
    source.setStepRange ({ 2, 29 });
    source.setScaleType (7);
    source.setScaleRoot (5);
    source.dice.setPitchRange ({ 40, 70 });
    // The first note is locked on purpose: the copied notes must arrive unlocked.
    setNotes (source, { note (0, 100, 60, false, true), note (400, 200, 62), note (1600, 100, 65) });
    source.steps[4].density = 3;

    r0.copyRiffFrom (&source);

    EXPECT_EQ (r0.range, source.range);
    EXPECT_EQ (r0.scale.getScaleType(), 7);
    EXPECT_EQ (r0.scale.getRoot(), 5);
    EXPECT_EQ (r0.dice.pitchRange, juce::Range<int> (40, 70));
    EXPECT_EQ (startsOf (notesOf (r0)), (std::vector<int> { 0, 400, 1600 }));
    EXPECT_TRUE (std::none_of (r0.notes.begin(), r0.notes.end(), [] (const KvNote& n) { return n.locked; }));
    // The lane follows the step volume at the copied note, with a silent step turned into 80.
    EXPECT_EQ (r0.volumeLane[4], r0.steps[4].volume == 0 ? 80 : r0.steps[4].volume);
    const auto log = take();
    // Stops here when the log is too short, since stepping three entries back from its end would
    // then run before the beginning.
    ASSERT_GE (log.size(), 3u);
    // Only the tail is compared, because taking over range, scale and dice settings may log
    // entries of its own first.
    EXPECT_EQ (Log (log.end() - 3, log.end()), (Log { "steps", "notes", "bends" }));

    auto& lockedRiff = riff (4);
    lockedRiff.locked = true;
    lockedRiff.copyRiffFrom (&source);
    EXPECT_TRUE (lockedRiff.notes.empty());
}

//==================================================================================================
// Region paste

TEST_F (RiffCopy, PasteCopiesTheRegionAndCutsWhatCrossesTheDestination)
{
    struct Case
    {
        const char* name;
        // Source steps from a up to but not including b, and the distance in steps to the
        // destination; a negative offset pastes to the left.
        int a, b, offset;
        Notes before;
        Notes after;
    };

    // In the first row steps 4 to 7 go to 12 to 15, hundredths 1200 to 1600. The note at 500 is
    // copied to 1300, and the one from 1100 to 1700 keeps 1100 to 1200 and 1600 to 1700. In the
    // last row the note at 600 is copied to 1000 and its original goes, because it lies in the
    // destination 400 to 1200.
    const Case cases[] = {
        { "to the right", 4, 8, 8, { note (500, 200), note (1100, 600, 62) }, { note (500, 200), note (1300, 200), note (1100, 100, 62), note (1600, 100, 62) } },
        { "to the left", 8, 12, -8, { note (900, 100), note (200, 100, 62) }, { note (900, 100), note (100, 100) } },
        { "overlapping destination reads the source as it was", 0, 8, 4, { note (0, 100), note (600, 100, 62) }, { note (0, 100), note (400, 100), note (1000, 100, 62) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setNotes (r0, c.before);
        // Each step's volume is its own number, so a pasted step tells where it came from. With
        // the overlap, steps 8 to 11 must show 4 to 7, not the 0 to 3 that the paste writes there.
        for (int s = 0; s < 32; ++s)
            r0.steps[s].volume = (std::uint8_t) s;
        r0.bends = { bend (c.a, 1, 3) };

        ASSERT_TRUE (r0.pasteRegion ({ c.a, c.b }, c.offset));

        EXPECT_EQ (notesOf (r0), c.after);
        for (int s = c.a; s < c.b; ++s)
            EXPECT_EQ (r0.steps[s + c.offset].volume, s);
        // The source's bend stays and is copied.
        EXPECT_EQ (r0.bends, (std::vector<KvBendSegment> { bend (c.a, 1, 3), bend (c.a + c.offset, 1, 3) }));
    }

    // One set of three callbacks for each row; the log is read only after the loop.
    EXPECT_EQ (take(), (Log { "steps", "notes", "bends", "steps", "notes", "bends", "steps", "notes", "bends" }));
}

TEST_F (RiffCopy, PasteThatWouldExceed128NotesIsRefused)
{
    Notes notes;
    // All hundred notes lie in step 0, so pasting steps 0 to 3 would make 200.
    for (int i = 0; i < 100; ++i)
        notes.push_back (note (i, 1, 40 + i % 40));
    setNotes (r0, notes);
    r0.steps[16].volume = 7;

    EXPECT_FALSE (r0.pasteRegion ({ 0, 4 }, 16));
    EXPECT_EQ (notesOf (r0), notes);
    // The refusal comes before any step record is written, not just before the notes are.
    EXPECT_EQ (r0.steps[16].volume, 7);
    EXPECT_EQ (take(), Log {});
}

} // namespace riff_copy_test
