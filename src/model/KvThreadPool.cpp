#include "model/KvThreadPool.h"

#include <algorithm>

KvThreadPool::KvThreadPool (int numThreads) : juce::ThreadPool (numThreads)
{
}

int KvThreadPool::threadCountFor (int logicalProcessors) noexcept
{
    return std::clamp (logicalProcessors, 1, 4);
}

namespace
{
struct PoolRegistry
{
    juce::SpinLock lock;
    std::weak_ptr<KvThreadPool> current;
};

PoolRegistry& registry()
{
    static PoolRegistry instance;
    return instance;
}
} // namespace

std::shared_ptr<KvThreadPool> acquireThreadPool()
{
    auto& reg = registry();

    // juce::SpinLock::enter is one attempt, 20 more in a tight loop, then attempts with a yield
    // between them: exactly the wait the registry wants, since its critical section is short.
    const juce::SpinLock::ScopedLockType guard (reg.lock);

    if (auto pool = reg.current.lock())
        return pool;

    auto pool = std::make_shared<KvThreadPool> (KvThreadPool::threadCountFor (juce::SystemStats::getNumCpus()));
    reg.current = pool;
    return pool;
}
