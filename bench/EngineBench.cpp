// Cost of rendering six busy riffs for one audio block on the audio thread.
// Report: median real time per block (six riffs) and its share of the block's real-time budget.
// BM_RenderSixBusyRiffs writes into framework MIDI buffers as the processor does;
// BM_RenderSixBusyRiffsEngineOnly drops the messages into a fixed array, to show the engine alone.

#include "model/core/KvMidiBufferWriter.h"
#include "model/core/KvSequencerBase.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double bpm = 999.0;
constexpr int blockSize = 512;
constexpr double blockBudgetSeconds = blockSize / sampleRate; // about 11.6 ms

class BenchRiff : public KvSequencerBase
{
public:
    explicit BenchRiff (std::uint8_t index) : KvSequencerBase (index)
    {
        for (auto& b : blockActive)
            b = true;
        quantization = KvNoteLength::n1_64;
        buffer.ensureSize (256 * 1024);
    }

    double transport = 0.0;
    juce::MidiBuffer buffer;
    KvMidiBufferWriter writer; // as the riffs write into the processor's buffers
    bool intoMidiBuffer = true;
    std::array<std::uint32_t, 4096> plain {};
    int numPlain = 0;

    // What the transport supplies: 240 / bpm * sampleRate * whole notes per step, doubled.
    double getStepPairLength() const override { return 240.0 / bpm * sampleRate * wholeNotesOf (quantization) * 2.0; }
    double getPosition (std::uint32_t sampleIndex) const override { return transport + sampleIndex; }
    int getMidiChannel() const override { return riffIndex + 1; }

    void emitMidi (const juce::MidiMessage& m, int sampleIndex, int blockOffset) override
    {
        if (intoMidiBuffer)
        {
            writer.addEvent (buffer, m, sampleIndex + blockOffset, renderCount);
            return;
        }

        const auto* raw = m.getRawData();
        plain[(std::size_t) (numPlain++ & 4095)] = (std::uint32_t) (raw[0] | (raw[1] << 8) | (raw[2] << 16));
    }

    int numEvents() const { return intoMidiBuffer ? buffer.getNumEvents() : numPlain; }

    void clearOutput()
    {
        buffer.clear();
        numPlain = 0;
    }
};

std::unique_ptr<BenchRiff> makeBusyRiff (std::uint8_t index)
{
    auto riff = std::make_unique<BenchRiff> (index);
    juce::Random random (1000 + index);

    // 128 notes over 32 steps: four a step, on and off the grid, of mixed lengths and pitches.
    for (int i = 0; i < kvMaxNotes; ++i)
    {
        KvNote n;
        n.start = (std::uint16_t) (i * 25);
        n.length = (std::uint16_t) (20 + random.nextInt (120));
        n.pitch = (std::uint8_t) (36 + random.nextInt (48));
        riff->notes.push_back (n);
    }

    for (auto& step : riff->steps)
        step.density = 8;

    for (int s = 0; s < 32; s += 2)
        riff->bends.push_back ({ (std::uint8_t) s, 2, (std::uint8_t) ((s / 2) % 13), 12 });

    return riff;
}

void renderSixBusyRiffs (benchmark::State& state, bool intoMidiBuffer)
{
    std::array<std::unique_ptr<BenchRiff>, 6> riffs;
    for (std::uint8_t i = 0; i < 6; ++i)
    {
        riffs[i] = makeBusyRiff (i);
        riffs[i]->intoMidiBuffer = intoMidiBuffer;
    }

    std::int64_t events = 0;

    for (auto _ : state)
    {
        for (auto& riff : riffs)
        {
            riff->clearOutput();
            riff->renderSequencerMidi ((std::uint32_t) blockSize, 0);
            riff->transport += blockSize;
            events += riff->numEvents();
        }

        benchmark::ClobberMemory();
    }

    state.counters["events_per_block"] =
        benchmark::Counter ((double) events / (double) state.iterations());
    // Elapsed time per block as a percentage of the block's duration.
    state.counters["budget_pct"] = benchmark::Counter (blockBudgetSeconds / 100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void BM_RenderSixBusyRiffs (benchmark::State& state) { renderSixBusyRiffs (state, true); }
void BM_RenderSixBusyRiffsEngineOnly (benchmark::State& state) { renderSixBusyRiffs (state, false); }
} // namespace

BENCHMARK (BM_RenderSixBusyRiffs)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (BM_RenderSixBusyRiffsEngineOnly)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (9)->ReportAggregatesOnly (true);
