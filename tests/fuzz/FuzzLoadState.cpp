// libFuzzer target: the state, riff and snapshot record readers over arbitrary bytes.
#include "engine/KvPlayhead.h"
#include "fuzz/StateFuzzHarness.h"
#include "fuzz/ManagerFuzzTarget.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace
{
struct Target
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    // Members initialise in declaration order, so the playhead exists before the manager takes it
    // and the manager before the baseline is drawn from it; this line must stay last.
    juce::MemoryBlock baseline = lurvex::fuzz::settledBaseline (manager);
};

// Set once, before the first input, and reused for each one.
Target* target = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = lurvex::fuzz::startManagerTarget<Target>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    lurvex::fuzz::exerciseStateLoad (target->manager, target->baseline, data, size);
    return 0;
}
