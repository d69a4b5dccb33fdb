// The audio thread handles riff and grid boundaries inside its blocks while the message thread
// changes the infinity settings, the block count and the global lanes.

#include "model/riff/RiffRollFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
class InfinityThreading : public riffroll::RiffRollTest
{
};

TEST_F (InfinityThreading, BoundariesRunWhileTheMessageThreadChangesSettingsAndLanes)
{
    for (int i = 0; i < KvManager::numRiffs; ++i)
        fillWithEverything (riff (i));

    riff (0).setVolumeLaneEnabled (false);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        while (! stop.load())
        {
            {
                // A block: the processor holds the callback lock while the manager handles its reports.
                const juce::ScopedLock sl (processor.callbackLock);
                manager->handleRiffBoundary();

                const int ticks = manager->gategridInfinitySubdivision;
                for (int t = 0; t < ticks; ++t)
                    manager->handleGridBoundary();

                ++blocks;
            }

            // Blocks come with a gap, as from a device: a loop that retakes the lock at once can
            // starve the message thread, whose queue of announcements then grows without bound.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    const KvInfinityMode modes[] = { KvInfinityMode::Infinity, KvInfinityMode::Disintegration, KvInfinityMode::Grow };

    for (int round = 0; round < 200 || blocks.load() < 400; ++round)
    {
        const auto mode = modes[round % 3];
        manager->setRiffInfinityState (mode, (std::uint8_t) (round % 5), round % 4 != 3);
        manager->setGategridInfinityState (modes[(round + 1) % 3], (std::uint8_t) (1 + round % 6), round % 3 != 2);
        manager->setGategridInfinitySubdivision ((std::uint8_t) (1 << (round % 3)));
        manager->setGategridBlocksCount ((std::uint8_t) (4 + round % 13));
        manager->setGlobalStepVolume ((std::uint8_t) (round % 40), (std::uint8_t) (round % 128), true, round % 2 == 0);
        manager->addGlobalBend (riffroll::bend (round % 30, 2, round % 13, 2));

        if (round % 7 == 0)
            manager->clearGlobalBends();

        if (round % 25 == 0)
        {
            manager->randomizeGategridBlocksForSelected();
            manager->shiftGategridBlocksForSelected (round % 2 == 0 ? 1 : -1);
        }

        if (round % 10 == 0)
            lurvex::test::pumpMessages (1);
    }

    stop = true;
    audio.join();
    lurvex::test::pumpMessages (20);

    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        const juce::ScopedLock sl (riff (i).lock);
        EXPECT_LE (riff (i).notes.size(), (size_t) kvMaxNotes);
        EXPECT_GE (riff (i).infinitySteps, 1);
        for (int b = manager->gategridBlocksCount.load(); b < KvManager::maxBlocks; ++b)
            ASSERT_FALSE (riff (i).blockActive[b]) << "riff " << i << " block " << b;
    }
}
} // namespace
