#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace lurvex::test
{
// Runs the message loop of the test process until the predicate holds or the timeout passes.
// Returns the predicate's final value.
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs = 2000);

// Runs the message loop for a fixed time, delivering whatever was posted.
void pumpMessages (int milliseconds = 20);

// The fresh HOME folder every test process runs under (set before any test starts).
juce::File testHome();

// Counts operator new calls made on the calling thread while a scope is alive.
// Used to check that real-time code paths never allocate.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::int64_t count() const;

private:
    std::int64_t start;
};

// Total allocations made by the calling thread so far (only counted while some
// AllocationCounter is alive on that thread).
std::int64_t threadAllocationCount();
} // namespace lurvex::test
