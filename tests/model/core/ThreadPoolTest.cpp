/*
 * Checks the shared thread pool: how many threads it gets, how long it lives and how it behaves
 * when several threads ask for it at once. acquireThreadPool hands out shared pointers to one
 * pool, which lives as long as somebody holds one and is built anew at the next request. The
 * lifetime test therefore needs every other holder in the process to have let go before it starts.
 */
#include "model/core/KvThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
TEST (ThreadPool, ThreadCountIsProcessorCountCappedAtFour)
{
    const std::pair<int, int> cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 8, 4 }, { 64, 4 } };

    for (const auto& [cpus, threads] : cases)
        EXPECT_EQ (KvThreadPool::threadCountFor (cpus), threads) << cpus << " processors";
}

TEST (ThreadPool, PoolOfThisMachineHasTheCappedThreadCount)
{
    const auto pool = acquireThreadPool();
    EXPECT_EQ (pool->getNumThreads(), KvThreadPool::threadCountFor (juce::SystemStats::getNumCpus()));
}

TEST (ThreadPool, SharedWhileHeldAndRecreatedAfterRelease)
{
    auto first = acquireThreadPool();
    auto second = acquireThreadPool();
    EXPECT_EQ (first.get(), second.get());

    // A weak pointer watches the first pool without counting as a holder, so it can tell when the
    // pool is really gone.
    std::weak_ptr<KvThreadPool> old = first;
    first.reset();
    EXPECT_FALSE (old.expired()) << "one holder left keeps the pool";
    second.reset();
    EXPECT_TRUE (old.expired()) << "the last holder destroys the pool";

    auto fresh = acquireThreadPool();
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (old.expired());
    EXPECT_EQ (fresh->getNumJobs(), 0);
}

// Many short jobs are spread over the pool's fixed set of threads, never more.
TEST (ThreadPool, JobsReuseTheFixedWorkers)
{
    const auto pool = acquireThreadPool();

    std::mutex m;
    std::set<std::thread::id> workers;
    std::atomic<int> done { 0 };
    constexpr int numJobs = 64;

    for (int i = 0; i < numJobs; ++i)
        pool->addJob ([&] {
            {
                const std::lock_guard<std::mutex> g (m);
                workers.insert (std::this_thread::get_id());
            }
            // Counted last, after the lock is released. Once the count reaches 64, no job will
            // touch the set again, so the test can read it without the mutex.
            ++done;
        });

    // Waits in steps of 5 ms for at most 500 rounds, about 2.5 seconds, so a stuck pool fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && done.load() < numJobs; ++i)
        juce::Thread::sleep (5);

    ASSERT_EQ (done.load(), numJobs);
    EXPECT_GE ((int) workers.size(), 1);
    EXPECT_LE ((int) workers.size(), pool->getNumThreads());
    EXPECT_EQ (workers.count (std::this_thread::get_id()), 0u);
}

TEST (ThreadPoolThreading, ConcurrentAcquirersGetOnePool)
{
    for (int round = 0; round < 20; ++round)
    {
        constexpr int numThreads = 8;
        // Sized before the threads start: each one writes its own element, so no lock is needed
        // and nothing is reallocated. The pointers go at the end of the round, so the next round
        // can race to create a pool again.
        std::vector<std::shared_ptr<KvThreadPool>> got (numThreads);
        std::atomic<bool> go { false };
        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([&, i] {
                // Holds the threads back until all of them exist, so that their requests fall
                // close together.
                while (! go.load())
                    std::this_thread::yield();
                got[(size_t) i] = acquireThreadPool();
            });

        go = true;
        for (auto& t : threads)
            t.join();

        for (const auto& p : got)
            EXPECT_EQ (p.get(), got.front().get()) << "round " << round;
    }
}

TEST (ThreadPoolThreading, ReleaseAndAcquireRaceNeverYieldsADeadPool)
{
    std::atomic<bool> stop { false };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&] {
            while (! stop.load())
            {
                // The pointer is dropped at the end of each pass, so the last holder may destroy
                // the pool just as another thread asks for it.
                auto pool = acquireThreadPool();
                if (pool == nullptr || pool->getNumThreads() < 1)
                    ++failures;
            }
        });

    juce::Thread::sleep (200);
    stop = true;
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures.load(), 0);
}
} // namespace
