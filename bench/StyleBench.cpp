// One generation of each genre style this file covers, written into a real riff, and the pure
// event building alone for comparison.

#include "engine/KvPlayhead.h"
#include "model/generate/KvGuitarGenerator.h"
#include "model/generate/KvLeadArpsPatterns.h"
#include "model/manager/KvManager.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace style_bench
{

namespace
{
// The smallest lock owner a KvManager can be built on. It hands out a real lock, while the host
// notification does nothing and so adds no cost to the timings.
struct BenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

// One manager for the whole run, built on the benchmark thread, which becomes the message thread.
struct BenchRig
{
    BenchRig() { juce::MessageManager::getInstance(); }

    BenchProcessor processor;
    KvPlayhead playhead;
    // Declared after the processor and the playhead because it is constructed from both. Members
    // are destroyed in reverse order, so the manager also goes before them.
    KvManager manager { &processor, playhead };

    KvSequencer& riff() { return *manager.sequencers[0]; }

    // What the frame does before it calls a style.
    void clearRiff()
    {
        auto& r = riff();
        const juce::ScopedLock sl (r.lock);
        r.notes.clear();
        // Articulations are kept outside the riff, in a table indexed by riff number. Clearing the
        // notes alone would leave the previous pass's entries behind.
        riffArticulations[r.riffIndex].clear();
    }
};

BenchRig& rig()
{
    // Built on the first call and then shared, so the lead and guitar benchmarks write into the
    // same riff 0 and rely on clearRiff() before each generation.
    static BenchRig instance;
    return instance;
}

// Takes the values in which the two styles differ. Accent, gate, velocity jitter and ghost mutes
// are fixed here, so they are equal for both.
KvGenerationPreset presetFor (const char* genre, float intensity, float density, float variation,
                              float syncopation, int low, int high, int baseVelocity)
{
    KvGenerationPreset p;
    p.genre = genre;
    p.pitchLow = low;
    p.pitchHigh = high;
    p.intensity = intensity;
    p.density = density;
    p.variation = variation;
    p.syncopation = syncopation;
    p.accent = 0.78f;
    p.gate = 0.78f;
    p.baseVelocity = baseVelocity;
    p.velocityJitter = 10;
    p.ghostMutes = 0;
    return p;
}

KvGenerationPreset leadArpsPreset() { return presetFor ("Lead Arps", 0.78f, 0.74f, 0.45f, 0.62f, 55, 88, 94); }
KvGenerationPreset guitarPreset() { return presetFor ("Guitar", 0.64f, 0.76f, 0.34f, 0.58f, 48, 84, 96); }

std::vector<int> minorPitches (int low, int high)
{
    const auto& offsets = builtInScaleTable[3].offsets;
    std::vector<int> pitches;
    // Both ends are included and the result is ascending. The scale offsets are matched against p
    // % 12, so they count from C: pitch 55 gives 7 and is kept only if the set holds 7.
    for (int p = low; p <= high; ++p)
        if (offsets.count ((std::uint8_t) (p % 12)) != 0)
            pitches.push_back (p);
    return pitches;
}
} // namespace

static void BM_LeadArpsGeneration (benchmark::State& state)
{
    auto& r = rig();
    auto preset = leadArpsPreset();
    const auto pitches = minorPitches (preset.pitchLow, preset.pitchHigh);
    std::uint32_t seed = 1;
    for (auto _ : state)
    {
        // The seed restarts at 1 with each run of the function and rises by one per pass, so the
        // timing averages over many different phrases yet stays repeatable. The engine is built
        // anew from the same seed. Clearing the riff is part of the measured time.
        preset.seed = seed++;
        r.clearRiff();
        KvGenreEngine engine (preset.seed);
        generateLeadArps (r.riff(), preset, engine, pitches);
        benchmark::DoNotOptimize (r.riff().notes.size());
    }
}
BENCHMARK (BM_LeadArpsGeneration);

// Uses the same preset, pitches and seed sequence as the full generation but touches no riff and
// takes no riff lock here, so the two timings can be set side by side.
static void BM_LeadArpsEventsOnly (benchmark::State& state)
{
    auto preset = leadArpsPreset();
    const auto pitches = minorPitches (preset.pitchLow, preset.pitchHigh);
    std::uint32_t seed = 1;
    for (auto _ : state)
    {
        preset.seed = seed++;
        KvGenreEngine engine (preset.seed);
        auto notes = leadArpsNotesFromEvents (buildLeadArpsEvents (preset, engine, pitches));
        benchmark::DoNotOptimize (notes.data());
    }
}
BENCHMARK (BM_LeadArpsEventsOnly);

static void BM_GuitarGeneration (benchmark::State& state)
{
    auto& r = rig();
    auto preset = guitarPreset();
    std::uint32_t seed = 1;
    for (auto _ : state)
    {
        preset.seed = seed++;
        r.clearRiff();
        // Unlike the lead style, this call gets no engine and no pitch list. The seed reaches it
        // only through the preset, which must therefore be updated before the call.
        generateGuitar (r.riff(), preset);
        benchmark::DoNotOptimize (r.riff().notes.size());
    }
}
BENCHMARK (BM_GuitarGeneration);

static void BM_GuitarEventsOnly (benchmark::State& state)
{
    auto preset = guitarPreset();
    std::uint32_t seed = 1;
    for (auto _ : state)
    {
        preset.seed = seed++;
        // Event building and the conversion to notes are both timed, and the resulting list is
        // dropped at the end of each pass.
        auto notes = guitarNotesFromEvents (buildGuitarEvents (preset));
        benchmark::DoNotOptimize (notes.data());
    }
}
BENCHMARK (BM_GuitarEventsOnly);

} // namespace style_bench
