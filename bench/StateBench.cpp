// Saving and loading the manager state record of a busy state: six riffs with 24 notes, full
// dice tables and bends, and 24 remix slots of both forms.
#include "library/StateRecordFixture.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
struct BusyState
{
    BusyState()
    {
        juce::MessageManager::getInstance();
        staterec::makeBusyState (holder.manager);
        bytes = staterec::stateOf (holder.manager);
    }

    staterec::ManagerHolder holder;
    juce::MemoryBlock bytes;
};

BusyState& busyState()
{
    static BusyState state;
    return state;
}
} // namespace

static void stateSaveBusy (benchmark::State& state)
{
    auto& busy = busyState();
    for (auto _ : state)
    {
        auto bytes = staterec::stateOf (busy.holder.manager);
        benchmark::DoNotOptimize (bytes.getData());
    }
    state.counters["bytes"] = (double) busy.bytes.getSize();
}

static void stateLoadBusy (benchmark::State& state)
{
    auto& busy = busyState();
    for (auto _ : state)
        staterec::loadInto (busy.holder.manager, busy.bytes);
}

BENCHMARK (stateSaveBusy)->Unit (benchmark::kMillisecond);
BENCHMARK (stateLoadBusy)->Unit (benchmark::kMillisecond);
