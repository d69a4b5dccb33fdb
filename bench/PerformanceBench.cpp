// The performance manager: remix generation on the calling thread (target under 50 ms), one
// riff-key event as the audio thread handles it (target under 2 us), and applying a stored slot
// of six riffs from the audio thread (target under 1 ms). The audio-thread measurements run on a
// thread of their own, as the processor's would, with a keyboard listening on the message thread.

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace performance_bench
{

namespace
{
struct BenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return lock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection lock;
};

struct KeyboardListener : KvPerformanceManager::Listener
{
    void keyStatesChanged() override {}
};

struct PerformanceRig
{
    PerformanceRig()
    {
        juce::MessageManager::getInstance();
        manager.performanceManager.listeners.add (&listener);
    }

    ~PerformanceRig() { manager.performanceManager.listeners.remove (&listener); }

    BenchProcessor processor;
    KvPlayhead playhead;
    KvManager manager { &processor, playhead };
    KeyboardListener listener;
};

// Runs the body once per iteration on a thread of its own, holding the callback lock as the audio
// thread does, and reports its time; returns the total.
template <typename Body>
double timeOnAudioThread (benchmark::State& state, PerformanceRig& rig, Body body)
{
    double total = 0.0;

    for (auto _ : state)
    {
        double seconds = 0.0;
        std::thread audio ([&] {
            const juce::ScopedLock sl (rig.processor.lock);
            const auto start = std::chrono::steady_clock::now();
            body();
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        });
        audio.join();
        state.SetIterationTime (seconds);
        total += seconds;
    }

    return total;
}
} // namespace

static void BM_GenerateRemixes (benchmark::State& state)
{
    PerformanceRig rig;

    for (auto _ : state)
        rig.manager.performanceManager.generateRemixes();
}

static void BM_HandleRiffKeyEvent (benchmark::State& state)
{
    PerformanceRig rig;
    auto& perf = rig.manager.performanceManager;
    const auto press = juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100);
    const auto release = juce::MidiMessage::noteOff (1, 38);
    constexpr int eventsPerIteration = 2000;

    const double total = timeOnAudioThread (state, rig, [&] {
        for (int i = 0; i < eventsPerIteration / 2; ++i)
        {
            benchmark::DoNotOptimize (perf.handleMidiMessage (press));
            benchmark::DoNotOptimize (perf.handleMidiMessage (release));
        }
    });

    state.counters["ns_per_event"] = total * 1.0e9 / ((double) state.iterations() * eventsPerIteration);
}

static void BM_ApplyFullSlotOfSixRiffs (benchmark::State& state)
{
    PerformanceRig rig;
    auto& perf = rig.manager.performanceManager;
    perf.storeRemix (0);

    // Something to change on every application: the riffs alternate between two slots.
    rig.manager.sequencers[0]->randomize (5);
    perf.storeRemix (1);

    int n = 0;
    timeOnAudioThread (state, rig, [&] { perf.applyRemix ((std::uint32_t) (n++ % 2)); });
}

BENCHMARK (BM_GenerateRemixes)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_HandleRiffKeyEvent)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ApplyFullSlotOfSixRiffs)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (200);

} // namespace performance_bench
