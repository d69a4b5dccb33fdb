// Snapshots of the six riffs (what every undo step and remix slot records), their comparison and
// restore, and one dice roll of six linked riffs through the randomisation entry with each engine.

#include "engine/KvGlobalSettingsManager.h"
#include "engine/KvPlayhead.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace roll_bench
{

namespace
{
struct BenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

struct SixRiffs
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor processor;
    KvPlayhead playhead;
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (&processor, playhead);

    SixRiffs()
    {
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);

        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            auto& r = riff (i);
            r.random.setSeed (i + 1);
            r.dice.random.setSeed (i + 101);
            r.setLink (true);
            r.randomize (5);
        }
    }

    KvSequencer& riff (int i) { return *manager->sequencers[(size_t) i]; }

    std::array<KvSequencerState, 6> snapshot()
    {
        std::array<KvSequencerState, 6> states;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            states[(size_t) i] = KvSequencer::getState (*manager, riff (i));
        return states;
    }
};

void rollSixLinkedRiffs (benchmark::State& state, std::uint8_t engine)
{
    SixRiffs six;
    KvGlobalSettingsManager::getInstance()->setRandomizationEngine (engine);
    std::size_t notes = 0;

    for (auto _ : state)
    {
        six.manager->forEachSelectedRiff ([] (KvSequencer& r) { r.randomize (5); });

        for (int i = 0; i < KvManager::numRiffs; ++i)
            notes += six.riff (i).notes.size();
    }

    // The benchmark thread is the message thread: listener calls run at once, nothing is posted.
    state.counters["notes/riff"] = benchmark::Counter ((double) notes / (double) state.iterations() / 6.0);
    state.counters["per riff"] =
        benchmark::Counter ((double) state.iterations() * 6.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);
}
} // namespace

static void SnapshotSixRiffs (benchmark::State& state)
{
    SixRiffs six;

    for (auto _ : state)
    {
        auto states = six.snapshot();
        benchmark::DoNotOptimize (states);
    }
}

// The undo history's duplicate check: six snapshots of unchanged riffs compare equal, so every
// field of all six is compared.
static void CompareSixEqualSnapshots (benchmark::State& state)
{
    SixRiffs six;
    const auto a = six.snapshot();
    const auto b = six.snapshot();

    for (auto _ : state)
    {
        bool equal = a == b;
        benchmark::DoNotOptimize (equal);
    }
}

// What undo does to the riffs: apply six stored snapshots through the setters.
static void RestoreSixRiffs (benchmark::State& state)
{
    SixRiffs six;
    const auto first = six.snapshot();
    six.manager->forEachSelectedRiff ([] (KvSequencer& r) { r.randomize (5); });
    const auto second = six.snapshot();
    bool toggle = false;

    for (auto _ : state)
    {
        const auto& states = toggle ? first : second;
        for (int i = 0; i < KvManager::numRiffs; ++i)
            KvSequencer::setState (*six.manager, six.riff (i), states[(size_t) i], false);
        toggle = ! toggle;
    }
}

static void RollSixLinkedRiffsGenre (benchmark::State& state) { rollSixLinkedRiffs (state, 0); }
static void RollSixLinkedRiffsLegacy (benchmark::State& state) { rollSixLinkedRiffs (state, 1); }

BENCHMARK (SnapshotSixRiffs)->Unit (benchmark::kMicrosecond);
BENCHMARK (CompareSixEqualSnapshots)->Unit (benchmark::kMicrosecond);
BENCHMARK (RestoreSixRiffs)->Unit (benchmark::kMicrosecond);
BENCHMARK (RollSixLinkedRiffsGenre)->Unit (benchmark::kMicrosecond);
BENCHMARK (RollSixLinkedRiffsLegacy)->Unit (benchmark::kMicrosecond);

} // namespace roll_bench
