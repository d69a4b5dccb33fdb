/*
 * Replaces the global operator new and delete with malloc and free, so that allocations can be
 * counted per thread while an AllocationCounter lives there. Separate helpers run the JUCE message
 * loop until a condition holds or a time passes, and read the test's home folder from HOME.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::int64_t allocationsOnThisThread = 0;
thread_local int countingDepth = 0;

void* countedAllocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocationsOnThisThread;

    // malloc (0) may return null, which would be taken for exhausted memory below.
    if (size == 0)
        size = 1;

    if (void* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace lurvex::test
{
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! predicate())
    {
        // Asks once more, as the last slice may have met the condition just as time ran out.
        if (juce::Time::getMillisecondCounter() >= end)
            return predicate();

        mm->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

// The total is never reset, so counters can nest: with starts at 7 and 9 and a total of 12, they
// report 5 and 3. Create, read and destroy each on one thread, since both variables are
// thread-local.
AllocationCounter::AllocationCounter() : start (allocationsOnThisThread) { ++countingDepth; }
AllocationCounter::~AllocationCounter() { --countingDepth; }
std::int64_t AllocationCounter::count() const { return allocationsOnThisThread - start; }

std::int64_t threadAllocationCount() { return allocationsOnThisThread; }
} // namespace lurvex::test
