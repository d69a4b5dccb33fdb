#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one worker pool of the process: pack import, export and image jobs and the library file
// writes run on it. It lives while somebody holds a reference from acquireThreadPool().
class KvThreadPool : public juce::ThreadPool
{
public:
    explicit KvThreadPool (int numThreads);
    // Waits for every job and then for every worker to end, without a time limit.
    ~KvThreadPool();

    // min(logical processors, 4): more threads would only compete for the disk.
    static int threadCountFor (int logicalProcessors) noexcept;
};

// The current pool, created when nobody holds one. Safe from any thread: two callers never
// create two pools.
std::shared_ptr<KvThreadPool> acquireThreadPool();
