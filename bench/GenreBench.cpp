// One genre generation of a whole riff per style, through the frame (style, root fill, scale fit
// and the velocity spreading over all six riffs).

#include "engine/KvPlayhead.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace genre_bench
{

namespace
{
// The least a KvManager needs from its owner: a callback lock of its own and a display update that
// does nothing, so no host is involved.
struct BenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

void generateStyle (benchmark::State& state, const char* style, std::uint8_t rootGhostFill)
{
    // Declared first and so destroyed last, after the manager and the playhead. The manager is
    // given the processor's address and the playhead, so both must also stay declared ahead of it.
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor processor;
    KvPlayhead playhead;
    auto manager = std::make_unique<KvManager> (&processor, playhead);
    auto& riff = *manager->sequencers[0];
    riff.dice.rootGhostFill = rootGhostFill;

    auto preset = makeGenerationPreset (riff, style);
    std::uint32_t seed = 1;
    std::size_t notes = 0;
    for (auto _ : state)
    {
        // Each pass gets the next seed, 1, 2, 3 and so on, so the time is an average over many
        // different riffs, and every style starts from the same seed.
        preset.seed = seed++;
        generateFromPreset (riff, preset);
        notes += riff.notes.size();
    }
    // Mean riff size: three passes leaving 20, 24 and 22 notes give 22. It helps tell a slower
    // generator from one that simply makes more notes.
    state.counters["notes/riff"] = benchmark::Counter ((double) notes / (double) state.iterations());
}
} // namespace

static void GenrePulse (benchmark::State& state) { generateStyle (state, "Pulse", 0); }
static void GenreHook (benchmark::State& state) { generateStyle (state, "Hook", 0); }
static void GenrePulseRootFill (benchmark::State& state) { generateStyle (state, "Pulse", 100); }
static void GenreHookRootFill (benchmark::State& state) { generateStyle (state, "Hook", 100); }

BENCHMARK (GenrePulse)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenreHook)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenrePulseRootFill)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenreHookRootFill)->Unit (benchmark::kMicrosecond);

} // namespace genre_bench
