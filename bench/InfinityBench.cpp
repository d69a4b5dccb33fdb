// The boundary work the audio thread does inside a block when a loop ends with infinity on: six
// riffs in Grow, in Disintegration and in Infinity (the roll plus the three global lanes), and
// the gate-grid dice. Each is reported with its share of a 512-sample block at 44.1 kHz
// (11.6 ms). Only the boundary call is timed; re-arming the evolution between runs is not.
//
// The benchmark thread is the message thread, so announcements run at once (to no listener)
// instead of being posted as they are from the audio thread.

#include "BlockBudget.h"
#include "engine/KvGlobalSettingsManager.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace infinity_bench
{

namespace
{
struct BenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

struct SixGeneratedRiffs
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor processor;
    KvPlayhead playhead;
    std::unique_ptr<KvManager> manager;
    std::array<KvSequencerState, 6> generated;

    SixGeneratedRiffs()
    {
        KvGlobalSettingsManager::getInstance()->setRandomizationEngine (0);
        manager = std::make_unique<KvManager> (&processor, playhead);

        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            riff (i).random.setSeed (i + 1);
            riff (i).dice.random.setSeed (i + 101);
            generated[(size_t) i] = KvSequencer::getState (*manager, riff (i));
        }

        // Riff 0 plays the step volumes, so the Infinity roll regenerates the volume lane too.
        riff (0).setVolumeLaneEnabled (false);
    }

    KvSequencer& riff (int i) { return *manager->sequencers[(size_t) i]; }

    void restoreRiffs()
    {
        for (int i = 0; i < KvManager::numRiffs; ++i)
            KvSequencer::setState (*manager, riff (i), generated[(size_t) i], true);
    }
};

// Sixteen loops of evolution, then a fresh start from the generated riffs.
void evolve (benchmark::State& state, KvInfinityMode mode)
{
    SixGeneratedRiffs six;
    auto& manager = *six.manager;

    lurvex::bench::timeAgainstBlockBudget (
        state, "boundary", [&manager] { manager.handleRiffBoundary(); },
        [&] (int n) {
            if (n % 15 != 0)
                return;

            manager.setRiffInfinityState (mode, 16, false);
            six.restoreRiffs();
            manager.setRiffInfinityState (mode, 16, true);
        });
}

void BM_RiffBoundary_SixRiffsGrow (benchmark::State& state) { evolve (state, KvInfinityMode::Grow); }
void BM_RiffBoundary_SixRiffsDisintegration (benchmark::State& state) { evolve (state, KvInfinityMode::Disintegration); }

// A loop count of 1: every boundary rolls the six riffs and the three global lanes.
void BM_RiffBoundary_SixRiffsInfinity (benchmark::State& state)
{
    SixGeneratedRiffs six;
    auto& manager = *six.manager;
    manager.setRiffInfinityState (KvInfinityMode::Infinity, 1, true);

    lurvex::bench::timeAgainstBlockBudget (state, "boundary", [&manager] { manager.handleRiffBoundary(); });
}

void gategridDice (benchmark::State& state, KvManager::GategridMode mode)
{
    SixGeneratedRiffs six;
    auto& manager = *six.manager;
    manager.setGategridMode (mode);
    manager.setGategridComplexity (KvManager::HIGH);
    manager.setGategridBlocksCount (16);

    lurvex::bench::timeAgainstBlockBudget (state, "roll", [&manager] { manager.randomizeGategridBlocksForSelected(); });
}

void BM_GategridDice_SixRiffsMono (benchmark::State& state) { gategridDice (state, KvManager::MONO); }
void BM_GategridDice_SixRiffsPoly (benchmark::State& state) { gategridDice (state, KvManager::POLY); }
} // namespace

BENCHMARK (BM_RiffBoundary_SixRiffsGrow)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RiffBoundary_SixRiffsDisintegration)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RiffBoundary_SixRiffsInfinity)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GategridDice_SixRiffsMono)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GategridDice_SixRiffsPoly)->UseManualTime()->Unit (benchmark::kMicrosecond);

} // namespace infinity_bench
