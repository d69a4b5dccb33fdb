// One Bass Hooks generation: the line alone, written into a riff, and through the whole frame.

#include "engine/KvPlayhead.h"
#include "model/generate/KvBassHooksGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Stands in for the full processor: the manager only gets a callback lock from it, and the host
// display update does nothing.
struct BassBenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

// A riff in C minor over the bass range 28..60, all 32 steps.
struct BassRig
{
    // Members are built in this order and destroyed in reverse, so JUCE is up before the manager
    // exists and goes down last. The processor and playhead must stay above the manager that is
    // constructed from them, and riff, a reference to an object reached through the manager, must
    // stay below it.
    juce::ScopedJuceInitialiser_GUI juce;
    BassBenchProcessor processor;
    KvPlayhead playhead;
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (&processor, playhead);
    KvSequencer& riff = *manager->sequencers[0];
    KvGenerationPreset preset;

    BassRig()
    {
        // The dice values go in before the preset is made, because the preset is built from this
        // riff.
        riff.dice.pitchRange = juce::Range<int> (28, 60);
        riff.dice.rootGhostFill = 0;
        preset = makeGenerationPreset (riff, "Bass Hooks");
    }
};
} // namespace

static void BM_BassHooksLineOnly (benchmark::State& state)
{
    BassRig rig;
    auto params = rhythmParamsFromPreset (rig.preset);
    std::uint32_t seed = 1;
    std::size_t events = 0;
    for (auto _ : state)
    {
        // A new seed each time (1, 2, 3 and so on) averages the cost over many different lines,
        // while every run still begins with the same sequence.
        params.seed = seed++;
        const auto line = generateGenreRhythm (params);
        events += line.size();
        benchmark::DoNotOptimize (line.data());
    }
    state.counters["events/line"] = benchmark::Counter ((double) events / (double) state.iterations());
}
BENCHMARK (BM_BassHooksLineOnly)->Unit (benchmark::kMicrosecond);

static void BM_BassHooksGeneration (benchmark::State& state)
{
    BassRig rig;
    // Listed once, outside the loop, so the timing leaves this work out.
    const auto pitches = listScalePitches (rig.riff.scale, rig.preset.pitchLow, rig.preset.pitchHigh);
    std::uint32_t seed = 1;
    for (auto _ : state)
    {
        rig.preset.seed = seed++;
        {
            // Each generation starts from an empty riff. The articulations are kept outside the
            // riff, indexed by riffIndex, so they need a clear of their own. The inner scope gives
            // the lock back before generateBassHooks runs.
            const juce::ScopedLock sl (rig.riff.lock);
            rig.riff.notes.clear();
            riffArticulations[rig.riff.riffIndex].clear();
        }
        generateBassHooks (rig.riff, rig.preset, pitches, 0, 32);
        benchmark::DoNotOptimize (rig.riff.notes.size());
    }
}
BENCHMARK (BM_BassHooksGeneration)->Unit (benchmark::kMicrosecond);

static void BM_BassHooksThroughTheFrame (benchmark::State& state)
{
    BassRig rig;
    std::uint32_t seed = 1;
    std::size_t notes = 0;
    for (auto _ : state)
    {
        rig.preset.seed = seed++;
        // Nothing is cleared here, so each call receives the riff as the previous iteration left
        // it.
        generateFromPreset (rig.riff, rig.preset);
        notes += rig.riff.notes.size();
    }
    state.counters["notes/riff"] = benchmark::Counter ((double) notes / (double) state.iterations());
}
BENCHMARK (BM_BassHooksThroughTheFrame)->Unit (benchmark::kMicrosecond);
