// A state load and the audio thread: the load applies the whole state under the processor's
// callback lock, so a block (which holds that lock throughout) sees all six riffs of one state,
// never riffs of the old state next to riffs of the new.

#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace state_load_threading_test
{

using namespace staterec;

TEST (StateLoadThreading, ABlockSeesTheRiffsOfOneStateOnly)
{
    ManagerHolder maker, live;

    // Two states told apart by the riffs' note counts.
    makeBusyState (maker.manager, 2);
    const auto stateA = stateOf (maker.manager);
    for (int i = 0; i < KvManager::numRiffs; ++i)
        makeBusyRiff (maker.riff (i), i, 9);
    const auto stateB = stateOf (maker.manager);

    loadInto (live.manager, stateA);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, mixed { 0 };
    std::thread audio ([&] {
        while (! stop.load())
        {
            const juce::ScopedLock cl (live.manager.getCallbackLock());
            std::size_t counts[KvManager::numRiffs];
            for (int i = 0; i < KvManager::numRiffs; ++i)
            {
                auto& riff = live.riff (i);
                const juce::ScopedLock sl (riff.lock);
                counts[i] = riff.notes.size();
            }
            for (int i = 1; i < KvManager::numRiffs; ++i)
                if (counts[i] != counts[0])
                    ++mixed;
            ++blocks;
        }
    });

    for (int round = 0; round < 20; ++round)
        loadInto (live.manager, round % 2 == 0 ? stateB : stateA);

    // Make sure the audio side ran at all before stopping it.
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (mixed.load(), 0);
    EXPECT_EQ (stateOf (live.manager), stateA);
}

} // namespace state_load_threading_test
