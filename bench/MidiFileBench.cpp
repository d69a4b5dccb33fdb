// MIDI files: the import of a large file into a riff (the popup answer's whole run: read, one-voice
// reduction, velocities into six riffs) and the export of six busy riffs, with the part that holds
// the processor's callback lock (the audio thread waits that long) measured on its own.

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvMidiImport.h"
#include "model/riff/KvSequencer.h"
#include "support/NoteOnsOnlyMidiFile.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace midi_file_bench
{

namespace
{
struct BenchProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

struct Riffs
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor processor;
    KvPlayhead playhead;
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (&processor, playhead);
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lurvex-midi-bench");

    Riffs() { folder.createDirectory(); }
    ~Riffs() { folder.deleteRecursively(); }

    KvSequencer& riff (int i) { return *manager->sequencers[(size_t) i]; }

    // Every riff full: 128 short notes, every step repeated eight times, every block on.
    void makeBusy()
    {
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            auto& r = riff (i);
            const juce::ScopedLock sl (r.lock);
            r.notes.clear();

            for (int n = 0; n < kvMaxNotes; ++n)
            {
                KvNote note;
                note.start = (std::uint16_t) (n * 25);
                note.length = 20;
                note.pitch = (std::uint8_t) (36 + (n * 7) % 48);
                r.notes.push_back (note);
            }

            for (auto& s : r.steps)
            {
                s.volume = 100;
                s.density = 8;
            }

            std::fill (std::begin (r.blockActive), std::end (r.blockActive), true);
            r.volumeLaneEnabled = false;
            r.active = true;
        }
    }
};

// 10,000 events: 5,000 notes over two tracks, most of them past the riff's 32 steps.
juce::MemoryBlock tenThousandEventFile()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);

    for (int t = 0; t < 2; ++t)
    {
        juce::MidiMessageSequence track;

        for (int n = 0; n < 2500; ++n)
        {
            const double tick = n * 60.0 + t * 30.0;
            const int pitch = 40 + (n * 5 + t * 3) % 40;
            track.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) (60 + n % 60)).withTimeStamp (tick));
            track.addEvent (juce::MidiMessage::noteOff (1, pitch).withTimeStamp (tick + 45.0));
        }

        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

void midiImportTenThousandEvents (benchmark::State& state)
{
    Riffs riffs;
    const auto bytes = tenThousandEventFile();
    const auto file = riffs.folder.getChildFile ("large.mid");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    const juce::URL url (file);

    for (auto _ : state)
    {
        riffs.manager->popupController.queue.clear();
        benchmark::DoNotOptimize (riffs.riff (0).performMidiImport (url, true));
    }

    state.counters["notes"] = (double) riffs.riff (0).notes.size();
    state.counters["fileBytes"] = (double) bytes.getSize();
}

void midiImportReaderOnly (benchmark::State& state)
{
    const auto bytes = tenThousandEventFile();

    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        benchmark::DoNotOptimize (readMidiImport (in, KvNoteLength::n1_16, 32));
    }
}

// A hostile file: one track of 1 MB of note-ons and no note-off at all, pitches cycling so that
// each note is ended only by the next one of its pitch.
juce::MemoryBlock oneMegabyteOfNoteOns()
{
    return lurvex::test::noteOnsOnlyMidiFile (1u << 20);
}

void midiImportReaderOneMegabyteOfNoteOns (benchmark::State& state)
{
    const auto bytes = oneMegabyteOfNoteOns();
    KvMidiImportResult result;

    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        result = readMidiImport (in, KvNoteLength::n1_16, 32);
        benchmark::DoNotOptimize (result);
    }

    state.counters["fileBytes"] = (double) bytes.getSize();
    state.counters["notes"] = (double) result.notes.size();
}

// What the audio thread waits for, as the export does it: the callback lock taken, each sounding
// riff's events built into a list of its own (merged after the lock is released).
void midiExportUnderCallbackLock (benchmark::State& state)
{
    Riffs riffs;
    riffs.makeBusy();
    std::size_t events = 0;

    for (auto _ : state)
    {
        std::array<juce::MidiMessageSequence, KvManager::numRiffs> perRiff;
        {
            const juce::ScopedLock sl (riffs.manager->getCallbackLock());

            for (int i = 0; i < KvManager::numRiffs; ++i)
                riffs.riff (i).buildExportEvents (perRiff[(size_t) i]);
        }

        events = 0;
        for (const auto& s : perRiff)
            events += (std::size_t) s.getNumEvents();
        benchmark::DoNotOptimize (perRiff);
    }

    state.counters["events"] = (double) events;
}

void midiExportSixBusyRiffsToFile (benchmark::State& state)
{
    Riffs riffs;
    riffs.makeBusy();
    const auto file = riffs.folder.getChildFile ("all.mid");

    for (auto _ : state)
        benchmark::DoNotOptimize (riffs.manager->exportAllRiffsToMidiFile (file));

    state.counters["fileBytes"] = (double) file.getSize();
}
} // namespace

BENCHMARK (midiImportTenThousandEvents)->Unit (benchmark::kMillisecond);
BENCHMARK (midiImportReaderOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (midiImportReaderOneMegabyteOfNoteOns)->Unit (benchmark::kMillisecond);
BENCHMARK (midiExportUnderCallbackLock)->Unit (benchmark::kMicrosecond);
BENCHMARK (midiExportSixBusyRiffsToFile)->Unit (benchmark::kMillisecond);

} // namespace midi_file_bench
