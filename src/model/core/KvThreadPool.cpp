#include "model/core/KvThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

KvThreadPool::KvThreadPool (int numThreads) : juce::ThreadPool (numThreads)
{
}

namespace
{
// Run by a worker as its last job: it tells its own thread to end and says which thread that is.
class EndWorkerJob : public juce::ThreadPoolJob
{
public:
    EndWorkerJob (std::mutex& m, std::condition_variable& c, std::vector<juce::Thread*>& e)
        : juce::ThreadPoolJob ("End worker"), mutex (m), changed (c), ended (e)
    {
    }

    JobStatus runJob() override
    {
        auto* thread = juce::Thread::getCurrentThread();
        thread->signalThreadShouldExit();
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ended.push_back (thread);
        }
        changed.notify_all();
        return jobHasFinished;
    }

private:
    std::mutex& mutex;
    std::condition_variable& changed;
    std::vector<juce::Thread*>& ended;
};
} // namespace

KvThreadPool::~KvThreadPool()
{
    // The framework's pool gives each worker half a second to end and then kills it, and a killed
    // thread takes the process down. On a loaded machine a woken worker can wait that long for a
    // processor, so each worker ends itself through a job and is waited for as long as it takes.
    while (! removeAllJobs (true, 1000))
    {
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<juce::Thread*> ended;
    const int workers = getNumThreads();
    // A worker that has ended takes no further job, so each runs exactly one of these.
    for (int i = 0; i < workers; ++i)
        addJob (new EndWorkerJob (mutex, changed, ended), true);

    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return (int) ended.size() == workers; });
    }

    for (auto* thread : ended)
        thread->waitForThreadToExit (-1);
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
