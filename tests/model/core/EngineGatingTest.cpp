#include "model/core/EngineTestRiff.h"

#include <gtest/gtest.h>

#include <functional>

using lurvex::test::EngineTestRiff;
using Log = std::vector<std::string>;

TEST (BlockGeometry, SpansRoundToNearestWithTiesToEven)
{
    struct Case
    {
        int steps, blocks, block;
        KvBlockSpan stepSpan, hundredthsSpan;
    };

    const std::vector<Case> cases = {
        { 32, 8, 3, { 12, 16 }, { 1200, 1600 } },
        { 32, 6, 0, { 0, 5 }, { 0, 533 } },
        { 32, 6, 1, { 5, 11 }, { 533, 1067 } }, // hundredths come from 100 * S, not from the steps
        { 32, 6, 2, { 11, 16 }, { 1067, 1600 } },
        { 32, 6, 3, { 16, 21 }, { 1600, 2133 } },
        { 32, 6, 5, { 27, 32 }, { 2667, 3200 } },
        { 32, 0, 0, { 0, 32 }, { 0, 3200 } }, // a block count of 0 counts as 1
        { 32, 16, 15, { 30, 32 }, { 3000, 3200 } },
        { 4, 8, 0, { 0, 0 }, { 0, 50 } }, // more blocks than steps leaves some empty
        { 4, 8, 1, { 0, 1 }, { 50, 100 } },
        { 4, 8, 3, { 2, 2 }, { 150, 200 } }, // 1.5 and 2.0 both round to 2
        { 4, 8, 7, { 4, 4 }, { 350, 400 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "S=" << c.steps << " B=" << c.blocks << " block " << c.block);
        const auto s = KvSequencerBase::blockStepSpan (c.block, c.steps, c.blocks);
        const auto h = KvSequencerBase::blockHundredthsSpan (c.block, c.steps, c.blocks);
        EXPECT_EQ (s.first, c.stepSpan.first);
        EXPECT_EQ (s.end, c.stepSpan.end);
        EXPECT_EQ (h.first, c.hundredthsSpan.first);
        EXPECT_EQ (h.end, c.hundredthsSpan.end);
    }
}

TEST (BlockGeometry, EveryStepBelongsToTheBlockWhoseSpanHoldsIt)
{
    for (int blocks = 1; blocks <= 16; ++blocks)
    {
        for (int step = 0; step < 32; ++step)
        {
            const int b = KvSequencerBase::blockIndexOfStep (step, 32, blocks);
            ASSERT_LT (b, blocks);
            EXPECT_TRUE (KvSequencerBase::blockStepSpan (b, 32, blocks).contains (step))
                << "B=" << blocks << " step " << step;
        }

        EXPECT_EQ (KvSequencerBase::blockIndexOfStep (32, 32, blocks), blocks) << "a step past the riff has no block";
    }

    // Empty spans are skipped: with 4 steps in 8 blocks the steps land in blocks 1, 2, 5 and 6.
    std::vector<int> owners;
    for (int step = 0; step < 4; ++step)
        owners.push_back (KvSequencerBase::blockIndexOfStep (step, 4, 8));
    EXPECT_EQ (owners, (std::vector<int> { 1, 2, 5, 6 }));
}

TEST (BlockGeometry, BlockStepRatioIsComputedInSinglePrecision)
{
    KvSequencerBase riff (0);
    riff.blockCount = 6;
    EXPECT_EQ (riff.getBlockStepRatio(), (double) (32.0f / 6.0f));
    riff.blockCount = 8;
    EXPECT_EQ (riff.getBlockStepRatio(), 4.0);
    riff.blockCount = 0;
    EXPECT_EQ (riff.getBlockStepRatio(), 32.0);
}

TEST (EngineGating, SixBlocksGateTheStepsTheGridShows)
{
    // With 6 blocks, block 1 is steps 5..10 and block 3 is steps 16..20. Truncating
    // step / (32 / 6) instead would sound steps 6..10 and 17..21.
    EngineTestRiff riff;
    riff.blockCount = 6;
    for (auto& b : riff.blockActive)
        b = false;
    riff.blockActive[1] = true;
    riff.blockActive[3] = true;

    for (int s = 0; s < 32; ++s)
        riff.addNote (s * 100, 100, s);

    riff.run (EngineTestRiff::samplesForSteps (32) + 600);

    std::vector<int> sounded;
    for (const auto& e : riff.events)
        if ((e.bytes[0] & 0xF0) == 0x90)
            sounded.push_back (e.bytes[1]);

    EXPECT_EQ (sounded, (std::vector<int> { 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20 }));

    // Every note-off belongs to a note-on that went out.
    int offs = 0;
    for (const auto& e : riff.events)
        if ((e.bytes[0] & 0xF0) == 0x80)
            ++offs;
    EXPECT_EQ (offs, (int) sounded.size());
}

namespace
{
// Sixteen blocks of two steps each; block 0 (steps 0 and 1) and block 1 (steps 2 and 3) as given.
void twoStepBlocks (EngineTestRiff& r, bool block0, bool block1)
{
    r.blockCount = 16;
    r.blockActive[0] = block0;
    r.blockActive[1] = block1;
}
} // namespace

TEST (EngineGating, ANoteInASwitchedOffBlockSendsNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (EngineTestRiff&)> setup;
    };

    // Each of these used to leak a note-off from the ungated release stage for a note-on that
    // the switched-off block had suppressed.
    const std::vector<Case> cases = {
        { "plain note", [] (EngineTestRiff& r) { r.addNote (0, 100, 60); } },
        { "staccato release in samples", [] (EngineTestRiff& r) { r.staccatoAll = true; r.addNote (0, 100, 60); } },
        { "off-grid note released in samples", [] (EngineTestRiff& r) { r.addNote (50, 100, 60); } },
        { "short note released at its end", [] (EngineTestRiff& r) { r.addNote (0, 30, 60); } },
        { "legato tail", [] (EngineTestRiff& r) { r.legatoAll = true; r.addNote (0, 100, 60); } },
        { "legato into another pitch", [] (EngineTestRiff& r) {
             r.legatoAll = true;
             r.addNote (0, 100, 60);
             r.addNote (100, 100, 62);
         } },
        { "repeats", [] (EngineTestRiff& r) { r.steps[0].density = 4; r.addNote (0, 200, 60); } },
        { "bend segment", [] (EngineTestRiff& r) {
             r.bends.push_back ({ 0, 2, 6, 12 });
             r.addNote (0, 100, 60);
         } },
        { "flush after a jump", [] (EngineTestRiff& r) {
             r.addNote (0, 200, 60);
             r.run (300);
             r.jumpTo (0.0);
         } },
        { "stop of the transport", [] (EngineTestRiff& r) {
             r.addNote (0, 200, 60);
             r.run (300);
             r.playing = false;
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineTestRiff riff;
        twoStepBlocks (riff, false, false);
        c.setup (riff);
        riff.run (1000);
        EXPECT_EQ (riff.log(), Log {});
    }
}

TEST (EngineGating, ABlockChangeEndsTheSoundingNoteOnce)
{
    // A three-step note runs from an active block into a switched-off one: its note-off and a bend
    // centre go out at the first sample of step 2, and nothing follows.
    EngineTestRiff riff;
    twoStepBlocks (riff, true, false);
    riff.addNote (0, 300, 60);
    riff.run (2100);

    EXPECT_EQ (riff.log(), (Log { "0 E0 00 40", "0 90 3C 50", "0 B0 0B 50", "501 E0 00 40", "1001 80 3C 00", "1001 E0 00 40", "2002 E0 00 40" }));
}

TEST (EngineGating, ABlockThatTurnsOnSoundsTheHeldNoteAgain)
{
    EngineTestRiff riff;
    twoStepBlocks (riff, false, true);
    riff.bendBypass = true;
    riff.addNote (0, 400, 60);
    riff.run (2100);

    EXPECT_EQ (riff.noteLog(), (Log { "1001 90 3C 50", "2002 80 3C 00" }));
}

TEST (EngineGating, ALegatoNoteHandedToTheTailIsTheOneReleasedAtTheBlockChange)
{
    // The note on step 1 plays legato in block 0; at step 2 it moves to the tail slot just as the
    // switched-off block 1 begins. The note that sounds is released there and then: no note-off
    // built from the emptied main slot (such as 80 F7 00), and no second note-off later.
    EngineTestRiff riff;
    twoStepBlocks (riff, true, false);
    riff.legatoAll = true;
    riff.addNote (100, 100, 60);
    riff.run (1600);

    EXPECT_EQ (riff.log(), (Log { "0 E0 00 40", "501 E0 00 40", "501 90 3C 50", "501 B0 0B 50", "1001 80 3C 00", "1001 E0 00 40" }));

    // The same riff with both blocks on lets the tail overhang as usual.
    EngineTestRiff open;
    twoStepBlocks (open, true, true);
    open.legatoAll = true;
    open.addNote (100, 100, 60);
    open.run (1600);
    EXPECT_EQ (open.noteLog(), (Log { "501 90 3C 50", "1123 80 3C 00" }));
}

TEST (EngineGating, AnOverlapEndsWithTheBlock)
{
    // At step 2 the next note cuts the held note into the overlap slot just as the switched-off
    // block 1 begins: the overlap ends at the block change instead of sounding on into the block.
    EngineTestRiff riff;
    twoStepBlocks (riff, true, false);
    riff.bendBypass = true;
    riff.addNote (0, 300, 60);
    riff.addNote (200, 100, 64);
    riff.run (2100);

    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50", "1001 80 3C 00" }));
}

TEST (EngineGating, AHeldNoteCutInsideASwitchedOffBlockEndsSilently)
{
    EngineTestRiff riff;
    twoStepBlocks (riff, true, false);
    riff.bendBypass = true;
    riff.addNote (100, 300, 60);
    riff.addNote (250, 100, 64); // off-grid in step 2 (block 1, off)
    riff.run (2100);

    EXPECT_EQ (riff.noteLog(), (Log { "501 90 3C 50", "1001 80 3C 00" }));
}
