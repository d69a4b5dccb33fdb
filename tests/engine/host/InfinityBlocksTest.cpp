// The manager as the processor's boundary handler: loop ends and half or quarter crossings of
// rendered blocks drive the riff and gate-grid infinity.

#include "engine/host/ProcessorRig.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
// 120 BPM, 1/16 steps, a four-step range: one loop is 22050 samples.
constexpr int loopSamples = 22050;
constexpr int stepSamples = loopSamples / 4;

// Riff 0 plays four steps and acts alone; the other riffs are muted and report nothing.
void soloRiffZero (ProcessorRig& rig)
{
    rig.riff (0).setStepRange ({ 0, 3 });
    for (int r = 1; r < 6; ++r)
        rig.riff (r).setMute (true);

    rig.manager().selectRiff (0);
    rig.playhead().requestPlaying (true);
}

// Up to half a step past the end of the given number of loops.
void runLoops (ProcessorRig& rig, int loops)
{
    const auto end = (std::int64_t) loops * loopSamples + stepSamples / 2;
    while (rig.position + rig.blockSize <= end)
        rig.block();
}
} // namespace

TEST (ProcessorInfinity, LoopEndsAndCrossingsTickTheGridBySubdivision)
{
    struct Case
    {
        int subdivision;
        int ticksPerLoop;
    };

    for (const auto c : { Case { 1, 1 }, Case { 2, 2 }, Case { 4, 4 }, Case { 3, 1 } })
    {
        SCOPED_TRACE ("subdivision " + std::to_string (c.subdivision));
        ProcessorRig rig;
        soloRiffZero (rig);
        auto& manager = rig.manager();

        // Counts that are never reached: only the positions move.
        manager.setRiffInfinityState (KvInfinityMode::Infinity, 200, true);
        manager.setGategridInfinityState (KvInfinityMode::Infinity, 200, true);
        manager.setGategridInfinitySubdivision ((std::uint8_t) c.subdivision);

        runLoops (rig, 3);

        EXPECT_EQ (manager.riffInfinityPosition, 3);
        EXPECT_EQ (rig.riff (0).infinityPosition, 3);
        EXPECT_EQ (manager.gategridInfinityPosition, 3 * c.ticksPerLoop);
    }
}

// Half-loop ticks over four steps: the grid is empty after two loops, and riff Disintegration
// over two loops leaves no note; both then switch themselves off.
TEST (ProcessorInfinity, DisintegrationRunsOutInsideTheBlocks)
{
    ProcessorRig rig;
    soloRiffZero (rig);
    auto& manager = rig.manager();
    rig.setNotes (0, { makeNote (0, 100, 60), makeNote (100, 100, 62), makeNote (200, 100, 64), makeNote (300, 100, 65) });

    manager.setGategridInfinitySubdivision (2);
    manager.setGategridInfinityState (KvInfinityMode::Disintegration, 4, true);
    manager.setRiffInfinityState (KvInfinityMode::Disintegration, 2, true);

    runLoops (rig, 1);
    EXPECT_EQ (manager.gategridInfinityPosition, 2);
    EXPECT_EQ (rig.riff (0).notes.size(), 2u) << "half the note steps after the first of two loops";

    runLoops (rig, 2);
    int on = 0;
    for (int b = 0; b < manager.gategridBlocksCount.load(); ++b)
        on += rig.riff (0).blockActive[b] ? 1 : 0;

    EXPECT_EQ (on, 0);
    EXPECT_FALSE (manager.gategridInfinityActive);
    EXPECT_TRUE (rig.riff (0).notes.empty());
    EXPECT_FALSE (rig.riff (0).infinityActive);

    pumpMessagesUntil ([&] { return ! manager.riffInfinityActive; });
    EXPECT_FALSE (manager.riffInfinityActive);

    // Both switched off: later loops change nothing.
    runLoops (rig, 4);
    EXPECT_EQ (manager.gategridInfinityPosition, 0);
}

// With both infinities off the manager's boundary handling costs a block nothing.
TEST (ProcessorInfinity, LoopingWithInfinityOffNeverAllocates)
{
    ProcessorRig rig;
    rig.recordEvents = false;
    soloRiffZero (rig);
    rig.setNotes (0, { makeNote (0, 100, 60), makeNote (200, 100, 64) });
    rig.manager().setGategridInfinitySubdivision (4);

    runLoops (rig, 1); // warm-up: the start of playback is announced once

    std::int64_t allocations = 0;
    {
        AllocationCounter counter;
        runLoops (rig, 8);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (rig.manager().riffInfinityPosition, 0);
}
