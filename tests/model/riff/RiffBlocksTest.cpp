#include "model/riff/RiffEditFixture.h"

namespace riff_blocks_test
{

using namespace riffedit;

namespace
{
struct SpanRow
{
    int blockCount;
    std::vector<int> stepBounds; // block b covers [bounds[b], bounds[b + 1])
    std::vector<int> hundredthBounds;
};

std::vector<int> evenBounds (int blocks, int total)
{
    std::vector<int> v;
    for (int b = 0; b <= blocks; ++b)
        v.push_back (b * total / blocks);
    return v;
}

const std::vector<SpanRow> spanRows = {
    { 8, evenBounds (8, 32), evenBounds (8, 3200) },
    // Not divisible: the hundredths are rounded from 3200 directly, not from the step bounds.
    { 6, { 0, 5, 11, 16, 21, 27, 32 }, { 0, 533, 1067, 1600, 2133, 2667, 3200 } },
    { 12, { 0, 3, 5, 8, 11, 13, 16, 19, 21, 24, 27, 29, 32 }, { 0, 267, 533, 800, 1067, 1333, 1600, 1867, 2133, 2400, 2667, 2933, 3200 } },
    { 16, evenBounds (16, 32), evenBounds (16, 3200) },
};

class RiffBlocks : public RiffFixture
{
};
} // namespace

//==================================================================================================
// Geometry: the shared mapping, and the block operations cutting exactly along it.

TEST_F (RiffBlocks, BlockSpansAndTheContentTheyClear)
{
    for (const auto& row : spanRows)
    {
        manager.gategridBlocksCount = (std::uint8_t) row.blockCount;

        for (int b = 0; b < row.blockCount; ++b)
        {
            SCOPED_TRACE ("blocks " + std::to_string (row.blockCount) + ", block " + std::to_string (b));
            const KvBlockSpan steps { row.stepBounds[(size_t) b], row.stepBounds[(size_t) b + 1] };
            const KvBlockSpan hundredths { row.hundredthBounds[(size_t) b], row.hundredthBounds[(size_t) b + 1] };

            EXPECT_EQ (KvSequencerBase::blockStepSpan (b, 32, row.blockCount), steps);
            EXPECT_EQ (KvSequencerBase::blockHundredthsSpan (b, 32, row.blockCount), hundredths);

            // One note over the whole riff: clearing the block leaves exactly what lies outside
            // its hundredths, and silences exactly its steps (no other note covers them).
            setNotes (r0, { note (0, 3200) });
            std::fill (std::begin (r0.steps), std::end (r0.steps), KvStep {});
            ASSERT_TRUE (r0.activateBlockContent ((std::uint8_t) b));

            Notes expected;
            if (hundredths.first > 0)
                expected.push_back (note (0, hundredths.first));
            if (hundredths.end < 3200)
                expected.push_back (note (hundredths.end, 3200 - hundredths.end));
            EXPECT_EQ (notesOf (r0), expected);

            for (int s = 0; s < 32; ++s)
            {
                // A step that the remaining pieces still touch keeps its volume.
                const bool touched = (s * 100 < hundredths.first) || (s * 100 + 99 >= hundredths.end);
                EXPECT_EQ (r0.steps[s].volume, touched ? 80 : 0) << "step " << s;
            }

            const auto content = r0.extractBlockContent (steps, hundredths);
            EXPECT_EQ ((int) content.steps.size(), steps.end - steps.first);
            EXPECT_TRUE (content.notes.empty());
        }
    }
}

TEST_F (RiffBlocks, ActivatingABlockClearsWhatItHid)
{
    manager.gategridBlocksCount = 8;

    // The head of a note reaching into the block stays; the steps it no longer covers fall silent.
    setNotes (r0, { note (300, 400) });
    ASSERT_TRUE (r0.activateBlockContent (1));
    EXPECT_EQ (notesOf (r0), (Notes { note (300, 100) }));
    EXPECT_EQ (volumesOf (r0, 2, 9), (std::vector<int> { 80, 80, 0, 0, 0, 0, 80 }));

    // A note over the block leaves a head and a tail.
    setNotes (r0, { note (0, 3200) });
    std::fill (std::begin (r0.steps), std::end (r0.steps), KvStep {});
    ASSERT_TRUE (r0.activateBlockContent (2));
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 800), note (1200, 2000) }));
    EXPECT_EQ (volumesOf (r0, 7, 13), (std::vector<int> { 80, 0, 0, 0, 0, 80 }));

    // Cutting one half of a split pair leaves the other half an ordinary note, and every other
    // note with it; a pair the block does not touch would keep its flags.
    setNotes (r0, { note (3100, 100, 60, true), note (0, 200, 60, true), note (1000, 100, 64, true) });
    ASSERT_TRUE (r0.activateBlockContent (0));
    EXPECT_EQ (notesOf (r0), (Notes { note (3100, 100), note (1000, 100, 64) }));

    setNotes (r0, { note (3100, 100, 60, true), note (0, 200, 60, true) });
    ASSERT_TRUE (r0.activateBlockContent (4));
    EXPECT_EQ (notesOf (r0), (Notes { note (3100, 100, 60, true), note (0, 200, 60, true) }));

    EXPECT_TRUE (take().empty()) << "the note-editing caller announces the change";
}

TEST_F (RiffBlocks, ExtractedContentIsRelativeAndClipped)
{
    manager.gategridBlocksCount = 6;
    const auto steps = KvSequencerBase::blockStepSpan (1, 32, 6);            // [5, 11)
    const auto hundredths = KvSequencerBase::blockHundredthsSpan (1, 32, 6); // [533, 1067)

    for (int s = 0; s < 32; ++s)
        r0.steps[s].volume = (std::uint8_t) s;

    setNotes (r0, { note (400, 200, 61, false, true), note (700, 100, 62), note (1000, 300, 63, true), note (2000, 100) });
    r0.bends = { bend (3, 4, 5, 7), bend (9, 6, 1, 2), bend (20, 2) };

    const auto content = r0.extractBlockContent (steps, hundredths);

    ASSERT_EQ (content.steps.size(), 6u);
    EXPECT_EQ (content.steps.front().volume, 5);
    EXPECT_EQ (content.steps.back().volume, 10);

    // Flags and pitches travel with the clipped pieces.
    EXPECT_EQ (Notes (content.notes.begin(), content.notes.end()),
               (Notes { note (0, 67, 61, false, true), note (167, 100, 62), note (467, 67, 63, true) }));
    EXPECT_EQ (content.bends, (std::vector<KvBendSegment> { bend (0, 2, 5, 7), bend (4, 2, 1, 2) }));
}

//==================================================================================================
// Switching and rotating

TEST_F (RiffBlocks, SetBlockActiveHonoursCountLocksAndNotify)
{
    manager.gategridBlocksCount = 8;

    struct Case
    {
        const char* what;
        int block;
        bool on, ignoreLock, notify, lockedBlock;
        bool expectOn;
        Log expectLog;
    };

    const std::vector<Case> cases = {
        { "switch on", 3, true, false, true, false, true, { "blocks 0" } },
        { "without announcement", 3, true, false, false, false, true, {} },
        { "locked block stays", 3, true, false, true, true, false, {} },
        { "lock ignored", 3, true, true, true, true, true, { "blocks 0" } },
        { "past the block count", 9, true, true, true, false, false, {} },
        { "already off", 3, false, false, true, false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::fill (std::begin (r0.blockActive), std::end (r0.blockActive), false);
        r0.gategridLocks[c.block] = c.lockedBlock;
        clearLogs();

        r0.setBlockActive ((std::uint8_t) c.block, c.on, c.ignoreLock, true, c.notify);

        EXPECT_EQ (r0.blockActive[c.block], c.expectOn);
        EXPECT_EQ (take(), c.expectLog);
        r0.gategridLocks[c.block] = false;
    }
}

TEST_F (RiffBlocks, SwitchingOnInMonoTakesTheColumnFromUnlockedRiffs)
{
    manager.gategridBlocksCount = 8;

    // POLY: both keep the column.
    riff (1).blockActive[3] = true;
    r0.setBlockActive (3, true, false, true, true);
    EXPECT_TRUE (r0.blockActive[3]);
    EXPECT_TRUE (riff (1).blockActive[3]);

    // MONO: the riff that switches the block on is preferred; riff 1 loses the block.
    manager.setGategridMode (KvManager::MONO);
    r0.blockActive[3] = false;
    riff (1).blockActive[3] = true;
    clearLogs();

    r0.setBlockActive (3, true, false, true, true);
    EXPECT_TRUE (r0.blockActive[3]);
    EXPECT_FALSE (riff (1).blockActive[3]);
    EXPECT_EQ (take (0), (Log { "blocks 0" }));
    EXPECT_EQ (take (1), (Log { "blocks 1" }));

    // A riff holding the column with a locked block keeps it, even against the preferred riff.
    riff (2).blockActive[5] = true;
    riff (2).gategridLocks[5] = true;
    r0.setBlockActive (5, true, false, true, true);
    EXPECT_FALSE (r0.blockActive[5]);
    EXPECT_TRUE (riff (2).blockActive[5]);
    EXPECT_EQ (take (0), (Log { "blocks 0", "blocks 0" }));

    // Without the enforcement flag the column is left as it is.
    riff (1).blockActive[4] = true;
    r0.setBlockActive (4, true, false, false, true);
    EXPECT_TRUE (r0.blockActive[4]);
    EXPECT_TRUE (riff (1).blockActive[4]);
}

TEST_F (RiffBlocks, ShiftRotatesUnlockedBlocksAroundLockedOnes)
{
    struct Case
    {
        const char* what;
        std::vector<int> flags;
        std::vector<int> lockedBlocks;
        int shift;
        std::vector<int> expected;
    };

    const std::vector<Case> cases = {
        { "later", { 1, 0, 0, 0, 0, 0, 0, 0 }, {}, 1, { 0, 1, 0, 0, 0, 0, 0, 0 } },
        { "earlier wraps", { 1, 0, 0, 0, 0, 0, 0, 0 }, {}, -1, { 0, 0, 0, 0, 0, 0, 0, 1 } },
        { "by more than the count", { 1, 1, 0, 0, 0, 0, 0, 0 }, {}, -17, { 1, 0, 0, 0, 0, 0, 0, 1 } },
        // Blocks 2 and 5 stay; 1 goes to 3, 4 to 6, 7 to 0.
        { "around locks", { 0, 1, 1, 0, 1, 0, 0, 1 }, { 2, 5 }, 1, { 1, 0, 1, 1, 0, 0, 1, 0 } },
        { "one unlocked block", { 1, 0, 1, 1, 1, 1, 1, 1 }, { 1, 2, 3, 4, 5, 6, 7 }, 3, { 1, 0, 1, 1, 1, 1, 1, 1 } },
        { "multiple of the unlocked count", { 1, 1, 0, 1, 0, 0, 0, 0 }, { 0, 7 }, 12, { 1, 1, 0, 1, 0, 0, 0, 0 } },
    };

    manager.gategridBlocksCount = 8;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::fill (std::begin (r0.gategridLocks), std::end (r0.gategridLocks), false);
        for (int b : c.lockedBlocks)
            r0.gategridLocks[b] = true;
        setBlocks (0, c.flags);
        r0.blockActive[12] = true; // past the count: cleared by any shift
        clearLogs();

        r0.shiftBlocks (c.shift);

        EXPECT_EQ (blocks (0), c.expected);
        EXPECT_FALSE (r0.blockActive[12]);
        EXPECT_EQ (take(), (Log { "blocks 0" }));
    }
}

//==================================================================================================
// Drawing into a switched-off block

TEST_F (RiffBlocks, DrawingIntoAColumnAnotherRiffPlaysSwitchesToPoly)
{
    manager.gategridBlocksCount = 8;

    struct Case
    {
        const char* what;
        bool otherHasBlock;
        KvNote otherNote;
        bool expectPoly;
    };

    const std::vector<Case> cases = {
        { "a note inside the block", true, note (450, 100), true },
        { "a note reaching in from before", true, note (300, 150), true },
        { "a continuation note only", true, note (450, 100, 60, false, false, true), false },
        { "a note ending at the block", true, note (300, 100), false },
        { "the block is off there", false, note (450, 100), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.setGategridMode (KvManager::MONO);
        riff (3).blockActive[1] = c.otherHasBlock;
        setNotes (riff (3), { c.otherNote });

        r0.prepareManualGategridBlockActivation (1);

        EXPECT_EQ (manager.gategridMode.load(), c.expectPoly ? KvManager::POLY : KvManager::MONO);
    }

    // In POLY there is nothing to prepare.
    manager.setGategridMode (KvManager::POLY);
    r0.prepareManualGategridBlockActivation (1);
    EXPECT_EQ (manager.gategridMode.load(), KvManager::POLY);
}

//==================================================================================================
// Swap and copy

namespace
{
// Riff with distinct content in block 1 of 8 (steps 4..7, hundredths 400..800).
void fillBlockOne (KvSequencer& riff, int pitch, int volume)
{
    for (int s = 4; s < 8; ++s)
        riff.steps[s] = { (std::uint8_t) volume, 2, true, false };

    setNotes (riff, { note (0, 500, pitch - 1), note (450, 100, pitch), note (2000, 100, pitch + 1) });
    riff.bends = { bend (5, 2, 3, pitch % 12) };
}
} // namespace

TEST_F (RiffBlocks, SwapExchangesContentFlagsAndLocks)
{
    manager.gategridBlocksCount = 8;
    auto& other = riff (2);
    fillBlockOne (r0, 60, 100);
    fillBlockOne (other, 70, 50);
    other.bends.clear();
    setNotes (other, { note (3000, 100, 70) });
    r0.blockActive[1] = true;
    r0.gategridLocks[1] = true;
    other.blockActive[5] = false;
    for (int s = 20; s < 24; ++s)
        other.steps[s] = { 33, 3, false, true };

    ASSERT_TRUE (r0.swapBlockWith (other, 1, 5));

    // Flags and locks travel together.
    EXPECT_FALSE (r0.blockActive[1]);
    EXPECT_FALSE (r0.gategridLocks[1]);
    EXPECT_TRUE (other.blockActive[5]);
    EXPECT_TRUE (other.gategridLocks[5]);

    // Riff 0's block 1 now holds riff 2's (empty) block 5: the head of the long note stays, the
    // note inside goes; its steps are riff 2's.
    EXPECT_EQ (notesOf (r0), (Notes { note (0, 400, 59), note (2000, 100, 61) }));
    EXPECT_EQ (r0.steps[4], (KvStep { 33, 3, false, true }));
    EXPECT_TRUE (r0.bends.empty());

    // Riff 2's block 5 holds riff 0's block 1, moved to its place and sorted in.
    EXPECT_EQ (notesOf (other), (Notes { note (2000, 100, 59), note (2050, 100, 60), note (3000, 100, 70) }));
    EXPECT_EQ (other.steps[20], (KvStep { 100, 2, true, false }));
    EXPECT_EQ (other.bends, (std::vector<KvBendSegment> { bend (21, 2, 3, 0) }));

    EXPECT_EQ (take (0), (Log { "steps", "notes", "bends", "blocks 0" }));
    EXPECT_EQ (take (2), (Log { "steps", "notes", "bends", "blocks 2" }));
}

TEST_F (RiffBlocks, SwapOfTwoBlocksOfOneRiff)
{
    manager.gategridBlocksCount = 8;
    setNotes (r0, { note (0, 100, 60), note (400, 100, 64) });
    r0.blockActive[0] = true;
    r0.blockActive[1] = false;

    ASSERT_TRUE (r0.swapBlockWith (r0, 0, 1));

    EXPECT_EQ (notesOf (r0), (Notes { note (0, 100, 64), note (400, 100, 60) }));
    EXPECT_FALSE (r0.blockActive[0]);
    EXPECT_TRUE (r0.blockActive[1]);
}

TEST_F (RiffBlocks, CopyKeepsAPlayingColumnOnInMonoOnly)
{
    manager.gategridBlocksCount = 8;

    struct Case
    {
        const char* what;
        KvManager::GategridMode mode;
        bool targetOn, sourceOn, expectOn;
    };

    const std::vector<Case> cases = {
        { "MONO, on from off", KvManager::MONO, true, false, true },
        { "MONO, off from on", KvManager::MONO, false, true, true },
        { "MONO, off from off", KvManager::MONO, false, false, false },
        { "POLY, on from off", KvManager::POLY, true, false, false },
        { "POLY, off from on", KvManager::POLY, false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.gategridMode = c.mode;
        r0.blockActive[3] = c.targetOn;
        riff (1).blockActive[1] = c.sourceOn;
        riff (1).gategridLocks[1] = true;
        r0.gategridLocks[3] = false;
        fillBlockOne (riff (1), 70, 90);
        setNotes (r0, { note (1300, 100, 40), note (100, 100, 41) });
        clearLogs();

        ASSERT_TRUE (r0.copyBlockFrom (riff (1), 1, 3));

        EXPECT_EQ (r0.blockActive[3], c.expectOn);
        EXPECT_TRUE (r0.gategridLocks[3]);
        EXPECT_EQ (notesOf (r0), (Notes { note (100, 100, 41), note (1200, 100, 69), note (1250, 100, 70) }));
        EXPECT_EQ (r0.steps[12], (KvStep { 90, 2, true, false }));
        EXPECT_EQ (r0.bends, (std::vector<KvBendSegment> { bend (13, 2, 3, 10) }));
        EXPECT_EQ (take (0), (Log { "steps", "notes", "bends", "blocks 0" }));
        EXPECT_TRUE (take (1).empty());
    }
}

TEST_F (RiffBlocks, SwapAndCopyThatWouldOverfillARiffChangeNothing)
{
    manager.gategridBlocksCount = 8;

    // Riff 0: one note over the whole riff (cut at block 3 it becomes two) and tiny notes in
    // block 0. Riff 1: one note in its block 3.
    auto build = [&] (int tinyNotes) {
        Notes notes { note (0, 3200, 50) };
        for (int i = 0; i < tinyNotes; ++i)
            notes.push_back (note (i * 3, 1, 60));
        setNotes (r0, notes);
        setNotes (riff (1), { note (1250, 100, 70) });
        r0.blockActive[3] = false;
        riff (1).blockActive[3] = true;
    };

    // 127 notes: cut (128) plus the pasted note is 129.
    build (126);
    const auto before = notesOf (r0);
    const auto otherBefore = notesOf (riff (1));
    clearLogs();

    EXPECT_FALSE (r0.copyBlockFrom (riff (1), 3, 3));
    EXPECT_FALSE (r0.swapBlockWith (riff (1), 3, 3));
    EXPECT_FALSE (riff (1).swapBlockWith (r0, 3, 3));

    EXPECT_EQ (notesOf (r0), before);
    EXPECT_EQ (notesOf (riff (1)), otherBefore);
    EXPECT_FALSE (r0.blockActive[3]);
    EXPECT_TRUE (riff (1).blockActive[3]);
    EXPECT_TRUE (take (0).empty());
    EXPECT_TRUE (take (1).empty());

    // One note fewer fits exactly.
    build (125);
    EXPECT_TRUE (r0.copyBlockFrom (riff (1), 3, 3));
    EXPECT_EQ (r0.notes.size(), 128u);
}

} // namespace riff_blocks_test
