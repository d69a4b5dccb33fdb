// The play position and running flag as the views read them from the message thread while the
// audio thread renders: published as whole values after every block.
#include "model/core/EngineTestRiff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using lurvex::test::EngineTestRiff;

TEST (PlayPositionThreading, EveryBlockPublishesThePositionAndTheRunningFlag)
{
    EngineTestRiff riff;
    EXPECT_FALSE (riff.publishedRunning.load());
    riff.run (700);
    EXPECT_TRUE (riff.publishedRunning.load());
    EXPECT_EQ (riff.publishedPosition.load(), riff.displayPosition);

    riff.playing = false;
    riff.run (10);
    EXPECT_FALSE (riff.publishedRunning.load()) << "a stopped transport stops the riff";
}

TEST (PlayPositionThreading, AReaderSeesOnlyPublishedPositionsWhileBlocksRender)
{
    EngineTestRiff riff;
    riff.pairLength = 200.0; // one step per 100 samples: the position runs through all 32 steps
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        while (! stop.load())
        {
            riff.run (64, 64);
            ++blocks;
        }
    });

    while (blocks.load() == 0)
        std::this_thread::yield();
    int reads = 0;
    bool inRange = true;
    for (int i = 0; i < 200000; ++i)
    {
        const double p = riff.publishedPosition.load (std::memory_order_relaxed);
        inRange = inRange && p >= 0.0 && p <= 32.0;
        reads += riff.publishedRunning.load (std::memory_order_relaxed) ? 1 : 0;
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (inRange);
    EXPECT_GT (reads, 0);
}
