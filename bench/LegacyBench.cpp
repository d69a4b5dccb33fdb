// One legacy roll of six riffs, each generator called directly (whole riff: notes, gates, merge,
// velocities, densities and bends).

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void LegacyRollOfSixRiffs (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KvPlayhead playhead;
    // No callback lock owner is passed here; the timed loop takes only each riff's own lock.
    auto manager = std::make_unique<KvManager> (nullptr, playhead);

    for (auto& riff : manager->sequencers)
    {
        riff->dice.riffComplexity = (std::uint8_t) state.range (0);
        riff->dice.densityNoteAmount = 50;
        riff->dice.bendNoteAmount = 50;
        riff->dice.repeatNotes = false;
        // Seeded once, before the loop, with a different seed for each riff. Later rolls continue
        // the sequence, so passes differ while whole runs repeat.
        riff->dice.random.setSeed (riff->riffIndex + 1);
    }

    std::size_t notes = 0;

    for (auto _ : state)
    {
        for (auto& riff : manager->sequencers)
        {
            const juce::ScopedLock sl (riff->lock);
            riff->dice.generateLegacy (5);
            notes += riff->notes.size();
        }
    }

    state.counters["notes/riff"] = benchmark::Counter ((double) notes / (6.0 * (double) state.iterations()));
    // Inverting the rate gives time per riff: 1000 passes in 1.2 s are 6000 riffs, so 200 µs each.
    state.counters["per riff"] = benchmark::Counter ((double) state.iterations() * 6.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The argument becomes riffComplexity, so the same roll is timed at 40 and at 100.
BENCHMARK (LegacyRollOfSixRiffs)->Arg (40)->Arg (100)->Unit (benchmark::kMicrosecond);
