// Gate-grid edits as the rows make them: clicks that switch blocks under the MONO rule on one
// thread, block drags (exchange or copy, then the MONO rule) on another, an audio thread taking
// the callback lock for its blocks. Every path takes the callback lock before any riff lock, so
// none of them can wait on another in a circle.

#include "model/riff/RiffRollFixture.h"

#include <atomic>
#include <thread>

namespace
{
class GategridEditThreading : public riffroll::RiffRollTest
{
};

TEST_F (GategridEditThreading, MonoClicksAndBlockDragsRunBesideTheAudioThread)
{
    manager->gategridBlocksCount = 8;
    manager->setGategridMode (KvManager::MONO);
    riff (2).setBlockLocked (3, true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, clicks { 0 }, drags { 0 };

    std::thread audio ([&] {
        while (! stop.load())
        {
            const juce::ScopedLock sl (processor.callbackLock);
            for (int i = 0; i < KvManager::numRiffs; ++i)
            {
                const juce::ScopedLock riffLock (riff (i).lock);
                juce::ignoreUnused (riff (i).isBlockActive ((std::uint8_t) (blocks % 8)));
            }
            ++blocks;
        }
    });

    std::thread dragger ([&] {
        for (int k = 0; k < 400; ++k)
        {
            const auto from = (std::uint8_t) (k % 6), to = (std::uint8_t) ((k + 1) % 6);
            const auto block = (std::uint8_t) (k % 8), target = (std::uint8_t) ((k * 3) % 8);
            const juce::ScopedLock sl (processor.callbackLock);
            if ((k & 1) == 0)
            {
                riff (from).swapBlockWith (riff (to), block, target);
                manager->enforceSingleActiveBlock (target, to);
                manager->enforceSingleActiveBlock (block, from);
            }
            else
            {
                riff (to).copyBlockFrom (riff (from), block, target);
                manager->enforceSingleActiveBlock (target, to);
            }
            ++drags;
        }
    });

    for (int k = 0; k < 2000; ++k)
    {
        auto& r = riff (k % 6);
        const auto block = (std::uint8_t) ((k / 6) % 8);
        const juce::ScopedLock sl (processor.callbackLock);
        r.setBlockActive (block, ! r.isBlockActive (block), false, true, true);
        ++clicks;
    }

    dragger.join();
    // The audio thread runs at least one block beside the edits, however it was scheduled.
    while (blocks.load() == 0)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (clicks.load(), 2000);
    EXPECT_EQ (drags.load(), 400);
    EXPECT_GT (blocks.load(), 0);

    // MONO holds in every column that no lock protects.
    for (std::uint8_t b = 0; b < 8; ++b)
    {
        int active = 0;
        bool protectedColumn = false;
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            active += riff (i).isBlockActive (b) ? 1 : 0;
            protectedColumn = protectedColumn || riff (i).isBlockLocked (b) || riff (i).locked;
        }
        if (! protectedColumn)
        {
            EXPECT_LE (active, 1) << "column " << int (b);
        }
    }
}
} // namespace
