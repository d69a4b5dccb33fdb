#include "engine/KvMidiManager.h"

#include "model/manager/KvManager.h"

#include <cmath>
#include <optional>

namespace
{
int clampChannel (int channel) { return juce::jlimit (1, 16, channel); }

// The note-off for a riff's sounding note: its stored note-on's channel and note number, velocity 0.
// A stored message that is not a channel message yields channel 1.
std::optional<juce::MidiMessage> soundingNoteOff (const KvSequencer& riff)
{
    const auto& slot = riff.mainNote;

    if (! slot.active || ! slot.sounding)
        return std::nullopt;

    const int channel = slot.noteOn.getChannel();
    const auto* raw = slot.noteOn.getRawData();
    const int note = slot.noteOn.getRawDataSize() > 1 ? (raw[1] & 0x7f) : 0;
    return juce::MidiMessage::noteOff (channel >= 1 ? channel : 1, note, (juce::uint8) 0);
}

void resetSlot (KvSequencerBase::SoundingNote& slot)
{
    slot.active = false;
    slot.sounding = false;
}
} // namespace

KvMidiManager::KvMidiManager (KvManager& ownerToUse) : owner (ownerToUse)
{
    for (int i = 0; i < numRiffs; ++i)
        riffOutputs[i].channel = (std::uint8_t) (i + 1);

    rescanDevices();
    startTimer (rescanIntervalMs);
}

KvMidiManager::~KvMidiManager()
{
    stopTimer();

    for (auto& slot : riffOutputs)
    {
        if (slot.output != nullptr)
        {
            slot.output->stopBackgroundThread();
            slot.output.reset();
        }
    }
}

KvSequencer* KvMidiManager::sequencer (int riff) const
{
    return riff >= 0 && riff < numRiffs ? owner.sequencers[(std::size_t) riff].get() : nullptr;
}

//==================================================================================================
// Devices

void KvMidiManager::setDeviceAccess (std::unique_ptr<KvMidiDeviceAccess> access)
{
    devices = std::move (access);
    rescanDevices();
}

void KvMidiManager::timerCallback()
{
    rescanDevices();
}

void KvMidiManager::rescanDevices()
{
    auto inputs = devices != nullptr ? devices->getAvailableInputDevices() : juce::Array<KvMidiDeviceInfo>();

    if (inputs != inputDevices)
    {
        inputDevices = std::move (inputs);
        listeners.call (&Listener::midiInputsUpdated);
    }

    auto outputs = devices != nullptr ? devices->getAvailableOutputDevices() : juce::Array<KvMidiDeviceInfo>();

    if (outputs != outputDevices)
    {
        outputDevices = std::move (outputs);
        listeners.call (&Listener::midiOutputsUpdated);
    }
}

void KvMidiManager::setRiffOutputDevice (std::uint8_t riff, std::uint8_t deviceIndex)
{
    if (riff >= numRiffs)
        return;

    // Opening may take long (a driver is involved): it happens before the lock is taken, so the
    // audio thread, which takes the lock every block, never waits for it.
    KvMidiDeviceInfo newDevice;
    std::unique_ptr<KvMidiOutputPort> newOutput;

    if (deviceIndex != 0 && deviceIndex <= outputDevices.size() && devices != nullptr)
    {
        newDevice = outputDevices.getReference (deviceIndex - 1);
        newOutput = devices->openOutputDevice (newDevice);

        if (newOutput != nullptr)
            newOutput->startBackgroundThread();
        else
            newDevice = {};
    }

    std::unique_ptr<KvMidiOutputPort> oldOutput;
    std::optional<juce::MidiMessage> noteOff;

    {
        // The riff's lock keeps its render from changing the sounding note while it is read.
        auto* seq = sequencer (riff);
        const juce::ScopedLock riffLock (seq != nullptr ? seq->lock : lock);
        const juce::ScopedLock sl (lock);

        auto& slot = riffOutputs[riff];

        if (slot.output != nullptr && seq != nullptr)
            noteOff = soundingNoteOff (*seq);

        oldOutput = std::move (slot.output);
        slot.output = std::move (newOutput);
        slot.device = newDevice;
    }

    // The old device is ended and closed outside the lock.
    if (oldOutput != nullptr)
    {
        if (noteOff.has_value())
            oldOutput->sendMessageNow (*noteOff);

        oldOutput->stopBackgroundThread();
        oldOutput.reset();
    }
}

void KvMidiManager::setRiffOutputChannel (std::uint8_t riff, std::uint8_t channel)
{
    if (riff >= numRiffs)
        return;

    std::optional<juce::MidiMessage> noteOff;
    KvMidiOutputPort* output = nullptr;

    {
        auto* seq = sequencer (riff);
        const juce::ScopedLock riffLock (seq != nullptr ? seq->lock : lock);
        const juce::ScopedLock sl (lock);

        if (seq != nullptr)
            noteOff = soundingNoteOff (*seq);

        output = riffOutputs[riff].output.get();
        riffOutputs[riff].channel = (std::uint8_t) clampChannel (channel);
    }

    // The riff keeps its sounding-note state: the engine builds that note's note-off from the
    // stored note-on, so it still ends on the old channel at the instrument as well. The message
    // sent here only ends it on the external device at once. Only the message thread replaces
    // outputs, so the pointer stays valid here.
    if (noteOff.has_value() && output != nullptr)
        output->sendMessageNow (*noteOff);
}

void KvMidiManager::setPluginOutputRiff (std::uint8_t riffOrAll)
{
    const juce::ScopedLock sl (lock);
    outputRiff = riffOrAll;
}

void KvMidiManager::requestAuditionNote (std::uint8_t riff, int note)
{
    const juce::ScopedLock sl (lock);
    auditionRiff = (std::uint8_t) juce::jlimit (0, numRiffs - 1, (int) riff);
    auditionRequest = juce::jlimit (0, 127, note);
}

void KvMidiManager::requestAuditionStop()
{
    const juce::ScopedLock sl (lock);
    auditionRequest = -1;
}

//==================================================================================================
// Audio thread

void KvMidiManager::panic (juce::MidiBuffer* riffBuffers)
{
    const juce::ScopedLock sl (lock);

    auditionRequest = -1;

    for (int i = 0; i < numRiffs; ++i)
    {
        if (auto* seq = sequencer (i))
        {
            resetSlot (seq->mainNote);
            resetSlot (seq->legatoTail);
            resetSlot (seq->overlapNote);
        }
    }

    // Into the riff's own buffer rather than straight to the device: this way the instrument hears
    // it too (the riffs will send no note-offs for the notes just forgotten), and the audio thread
    // does no device I/O.
    if (riffBuffers != nullptr)
        for (int i = 0; i < numRiffs; ++i)
            riffBuffers[i].addEvent (juce::MidiMessage::allNotesOff (clampChannel (riffOutputs[i].channel)), 0);

    panicRequested = 0;
}

void KvMidiManager::processAuditionNote (juce::MidiBuffer* riffBuffers, int numSamples, bool transportRunning)
{
    if (numSamples <= 0 || riffBuffers == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    // Auditions sound only while the transport stands still.
    if (transportRunning)
        auditionRequest = -1;

    if (auditionRequest != -2)
    {
        if (auditionNote >= 0)
            riffBuffers[auditionNoteRiff].addEvent (
                juce::MidiMessage::noteOff (clampChannel (auditionNoteChannel), auditionNote, (juce::uint8) 0), 0);

        auditionNote = auditionRequest;

        if (auditionNote >= 0)
        {
            auditionNoteRiff = (std::uint8_t) juce::jlimit (0, numRiffs - 1, (int) auditionRiff);
            auditionNoteChannel = (std::uint8_t) clampChannel (riffOutputs[auditionNoteRiff].channel);
            auditionSamplesLeft = juce::jmax (1, (int) std::lround (sampleRate.load() * auditionSeconds));
            riffBuffers[auditionNoteRiff].addEvent (
                juce::MidiMessage::noteOn (auditionNoteChannel, auditionNote, (juce::uint8) 100), 0);
        }

        auditionRequest = -2;
    }

    if (auditionNote >= 0)
    {
        if (auditionSamplesLeft >= numSamples)
        {
            auditionSamplesLeft -= numSamples;
        }
        else
        {
            riffBuffers[auditionNoteRiff].addEvent (
                juce::MidiMessage::noteOff (clampChannel (auditionNoteChannel), auditionNote, (juce::uint8) 0),
                auditionSamplesLeft);
            auditionNote = -1;
        }
    }
}

void KvMidiManager::sendRiffBuffer (int riff, const juce::MidiBuffer& buffer)
{
    sendRiffBuffer (riff, buffer, juce::Time::getMillisecondCounterHiRes());
}

void KvMidiManager::sendRiffBuffer (int riff, const juce::MidiBuffer& buffer, double startMillisecondCounter)
{
    if (riff < 0 || riff >= numRiffs)
        return;

    const juce::ScopedLock sl (lock);

    if (auto* output = riffOutputs[riff].output.get())
        output->sendBlockOfMessages (buffer, startMillisecondCounter, sampleRate.load());
}
