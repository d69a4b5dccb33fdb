/*
 * Builds a processor in a known state and runs it one block at a time, gathering what the riffs
 * send and, on request, the left audio channel. Each block() call processes, records and then
 * advances position, which turns places within a block into samples on one continuous time line.
 */
#pragma once

#include "engine/MidiTestDevices.h"
#include "engine/host/KvProcessor.h"

#include <memory>
#include <vector>

namespace lurvex::test
{
// A processor driven offline, block by block, with scripted MIDI devices. Every riff starts empty,
// with all its gate-grid blocks on, so that a test hears exactly the notes it writes.
struct ProcessorRig
{
    struct Event
    {
        std::int64_t sample; // counted from the first block the rig ran
        int riff;
        juce::MidiMessage message;
    };

    explicit ProcessorRig (int blockSizeToUse = 512, double rate = 44100.0,
                           std::unique_ptr<KvMidiDeviceAccess> access = nullptr)
        : blockSize (blockSizeToUse)
    {
        // Filled before the processor is built, since its manager has its device lists as soon as
        // construction ends.
        for (int i = 1; i <= 6; ++i)
            devices->outputs.add ({ "Out " + juce::String (i), "out-" + juce::String (i) });

        // An access handed in replaces the scripted one; devices is then not connected to the
        // processor, and openOutput() is of no use.
        if (access == nullptr)
            access = std::make_unique<ScriptedDevices> (devices);

        processor = std::make_unique<KvProcessor> (std::move (access));
        processor->prepareToPlay (rate, blockSize);

        auto& manager = processor->getManager();
        manager.setGategridMode (KvManager::POLY);

        for (auto& riff : manager.sequencers)
        {
            const juce::ScopedLock sl (riff->lock);
            riff->notes.clear();
            std::fill (std::begin (riff->blockActive), std::end (riff->blockActive), true);
        }
    }

    KvProcessor& proc() { return *processor; }
    KvManager& manager() { return processor->getManager(); }
    KvPlayhead& playhead() { return processor->getPlayhead(); }
    KvSequencer& riff (int i) { return *manager().sequencers[(size_t) i]; }

    void setNotes (int riffIndex, std::initializer_list<KvNote> notes)
    {
        auto& r = riff (riffIndex);
        const juce::ScopedLock sl (r.lock);
        r.notes.clear();
        for (const auto& n : notes)
            appendNote (r.notes, n);
    }

    // Opens scripted output k (1..6) for the riff; returns what it records.
    std::shared_ptr<PortLog> openOutput (int riffIndex, int deviceIndex)
    {
        // Riffs count from 0 but outputs from 1. lastOpened() takes no index, so it is asked
        // straight after the opening.
        manager().midiManager.setRiffOutputDevice ((std::uint8_t) riffIndex, (std::uint8_t) deviceIndex);
        return devices->lastOpened();
    }

    // Only note-ons, note-offs and controllers: every riff also centres its pitch wheel at each step.
    static bool isNoteOrController (const juce::MidiMessage& m) { return m.isNoteOnOrOff() || m.isController(); }

    void block (juce::MidiBuffer incoming = {}, int numSamples = -1)
    {
        const int n = numSamples < 0 ? blockSize : numSamples;
        audio.setSize (2, n, false, false, true);
        audio.clear();
        processor->processBlock (audio, incoming);

        // With 512-sample blocks, sample 5 of the second block becomes 517. Within a block the
        // events go in riff by riff, so a later riff's event may carry an earlier sample.
        if (recordEvents)
            for (int i = 0; i < 6; ++i)
                for (const auto md : processor->getRiffBuffer (i))
                    if (isNoteOrController (md.getMessage()))
                        events.push_back ({ position + md.samplePosition, i, md.getMessage() });

        // An index into left equals the absolute sample only if recording was on from the first
        // block.
        if (recordAudio)
            for (int s = 0; s < n; ++s)
                left.push_back (audio.getSample (0, s));

        position += n;
    }

    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }

    std::vector<Event> eventsOf (int riffIndex) const
    {
        std::vector<Event> result;
        for (const auto& e : events)
            if (e.riff == riffIndex)
                result.push_back (e);
        return result;
    }

    int blockSize;
    std::shared_ptr<ScriptedDeviceState> devices = std::make_shared<ScriptedDeviceState>();
    std::unique_ptr<KvProcessor> processor;
    juce::AudioBuffer<float> audio;
    std::vector<Event> events;
    std::vector<float> left;
    bool recordEvents = true;
    bool recordAudio = false;
    // Counts processed samples even while the transport stands still or jumps, so it is not the
    // playhead's position.
    std::int64_t position = 0;
};

// Times are in hundredths of a step: makeNote (150, 120, 62) starts halfway through step 1 and
// ends at 2.7 steps. The casts do not clamp, so a pitch must fit in 0 to 255.
inline KvNote makeNote (int startHundredths, int lengthHundredths, int pitch)
{
    KvNote n;
    n.start = (std::uint16_t) startHundredths;
    n.length = (std::uint16_t) lengthHundredths;
    n.pitch = (std::uint8_t) pitch;
    return n;
}
} // namespace lurvex::test
