// Block processing of the audio processor: six busy riffs at 44.1 kHz in 512-sample blocks, each
// riff sent to an external output, with the preview synthesiser (and, for comparison, without any
// instrument: the riff engine's own share). Reported per block, with the share of the block's
// real-time budget (512 / 44100 s = 11.6 ms).

#include "BlockBudget.h"
#include "engine/KvQueuedMidiOutput.h"
#include "engine/host/KvProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace processor_bench
{

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

class DiscardingOutput final : public KvQueuedMidiOutput
{
public:
    DiscardingOutput() : KvQueuedMidiOutput (1 << 16) {}
    ~DiscardingOutput() override { stopBackgroundThread(); }

private:
    void deliver (const juce::MidiMessage&) override {}
};

struct SixOutputs : KvMidiDeviceAccess
{
    juce::Array<KvMidiDeviceInfo> getAvailableInputDevices() override { return {}; }
    juce::Array<KvMidiDeviceInfo> getAvailableOutputDevices() override
    {
        juce::Array<KvMidiDeviceInfo> list;
        for (int i = 1; i <= 6; ++i)
            list.add ({ "Out " + juce::String (i), "out-" + juce::String (i) });
        return list;
    }
    std::unique_ptr<KvMidiOutputPort> openOutputDevice (const KvMidiDeviceInfo&) override
    {
        return std::make_unique<DiscardingOutput>();
    }
};

// Every step holds a note; repeats, bends, shuffle and a different step length per riff.
void makeBusy (KvProcessor& processor)
{
    const KvNoteLength lengths[6] = { KvNoteLength::n1_16, KvNoteLength::n1_8, KvNoteLength::n1_32,
                                      KvNoteLength::n1_16T, KvNoteLength::n1_16, KvNoteLength::n1_8T };
    auto& manager = processor.getManager();
    manager.setGategridMode (KvManager::POLY);

    for (int r = 0; r < 6; ++r)
    {
        auto& riff = *manager.sequencers[(std::size_t) r];
        riff.setQuantization (lengths[r]);
        riff.setShuffle ((std::uint8_t) (r * 15));

        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        std::fill (std::begin (riff.blockActive), std::end (riff.blockActive), true);

        for (int s = 0; s < 32; ++s)
        {
            KvNote n;
            n.start = (std::uint16_t) (s * 100);
            n.length = (std::uint16_t) (60 + (s % 3) * 40);
            n.pitch = (std::uint8_t) (40 + (r * 7 + s * 5) % 48);
            appendNote (riff.notes, n);
            riff.steps[s].density = (std::uint8_t) (1 + (s + r) % 4);
        }

        riff.bends = { { 0, 4, (std::uint8_t) (r % 13), 2 }, { 8, 8, (std::uint8_t) ((r + 5) % 13), 7 }, { 20, 6, (std::uint8_t) ((r + 9) % 13), 12 } };
    }

    for (int r = 0; r < 6; ++r)
        manager.midiManager.setRiffOutputDevice ((std::uint8_t) r, (std::uint8_t) (r + 1));
}

void runProcessBlock (benchmark::State& state, int instrumentType)
{
    // The model posts its announcements to a message thread; this one is never run, nor torn down.
    juce::MessageManager::getInstance();

    KvProcessor processor (std::make_unique<SixOutputs>());
    processor.prepareToPlay (sampleRate, blockSize);
    makeBusy (processor);
    processor.getManager().audioTrackManager.setInstrumentType (instrumentType);
    processor.getPlayhead().requestPlaying (true);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer incoming;

    // Past the start, with every riff's notes and the synthesiser's voices in full swing.
    for (int i = 0; i < 200; ++i)
        processor.processBlock (audio, incoming);

    lurvex::bench::timeAgainstBlockBudget (state, "block", [&] { processor.processBlock (audio, incoming); });
}

void BM_ProcessBlock_SixRiffsPreviewSynth (benchmark::State& state) { runProcessBlock (state, 3); }
void BM_ProcessBlock_SixRiffsNoInstrument (benchmark::State& state) { runProcessBlock (state, 0); }
} // namespace

BENCHMARK (BM_ProcessBlock_SixRiffsPreviewSynth)->UseManualTime()->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (BM_ProcessBlock_SixRiffsNoInstrument)->UseManualTime()->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);

} // namespace processor_bench
