#pragma once

#include "engine/KvMidiDevices.h"
#include "engine/KvMidiMapping.h"
#include "model/core/KvDomainConstants.h"
#include "model/core/KvListenerList.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

class KvManager;
class KvSequencer;

// Everything the program does with MIDI devices apart from the framework's own input handling: the
// lists of input and output devices (rescanned every 3000 ms), one external output per riff with the
// MIDI channel that riff plays on, the "Plugin MIDI Output" and "MIDI CC Channel" settings, the
// panic request and a single short audition note. Settings are not stored: every start begins with
// the defaults.
//
// Device work (listing, opening, closing) happens on the message thread, through the installed
// KvMidiDeviceAccess, and never while the lock is held: the audio thread takes the lock every block,
// so it only ever waits for a pointer swap.
class KvMidiManager : private juce::Timer
{
public:
    static constexpr int numRiffs = kvNumRiffs;
    static constexpr int rescanIntervalMs = 3000;
    static constexpr std::uint8_t allRiffs = 6; // outputRiff value: every riff
    static constexpr double auditionSeconds = 0.18;

    // One external output slot per riff.
    struct RiffOutput
    {
        KvMidiDeviceInfo device;                  // empty: no device chosen
        std::atomic<std::uint8_t> channel { 1 };  // 1..16; every note of the riff uses it
        std::unique_ptr<KvMidiOutputPort> output; // null: no open output
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiInputsUpdated() {}
        virtual void midiOutputsUpdated() {}
        virtual void riffOutputsChanged() {}
    };

    explicit KvMidiManager (KvManager& owner);
    ~KvMidiManager() override;

    KvMidiManager (const KvMidiManager&) = delete;
    KvMidiManager& operator= (const KvMidiManager&) = delete;

    //==============================================================================================
    // Message thread

    // Installs the device access (the application installs the framework's devices) and rereads
    // both device lists. Without one the manager sees no devices and opens nothing.
    void setDeviceAccess (std::unique_ptr<KvMidiDeviceAccess> access);

    // Rereads both device lists; a list that differs is stored and announced. Never touches a slot.
    // The timer runs it every 3000 ms.
    void rescanDevices();

    // 0 = no device, k = entry k - 1 of outputDevices. A device that cannot be opened, or an index
    // past the list, leaves the slot without device and output.
    void setRiffOutputDevice (std::uint8_t riff, std::uint8_t deviceIndex);

    // Channel 1..16.
    void setRiffOutputChannel (std::uint8_t riff, std::uint8_t channel);

    // 0..5 one riff, 6 all riffs.
    void setPluginOutputRiff (std::uint8_t riffOrAll);

    // Asks for a short note (0..127) on the riff's buffer and channel, or for the sounding one to stop.
    void requestAuditionNote (std::uint8_t riff, int note);
    void requestAuditionStop();

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================================
    // Audio thread (inside the processor's block)

    // Served when panicRequested is set: ends the audition note, resets every riff's sounding-note
    // state and puts an all-notes-off controller on each riff's channel at sample 0 of that riff's
    // buffer, from where it reaches the instrument and, with the block send, the riff's output.
    void panic (juce::MidiBuffer* riffBuffers);

    // Serves the audition request and counts down the sounding audition note. Does nothing for an
    // empty block.
    void processAuditionNote (juce::MidiBuffer* riffBuffers, int numSamples, bool transportRunning);

    // Hands the riff's block to its external output, if one is open, timed from now or from the
    // given time of its first sample (high-resolution millisecond counter).
    void sendRiffBuffer (int riff, const juce::MidiBuffer& buffer);
    void sendRiffBuffer (int riff, const juce::MidiBuffer& buffer, double startMillisecondCounter);

    // The processing sample rate; set while no block runs.
    void setSampleRate (double newRate) { sampleRate.store (newRate); }
    double getSampleRate() const { return sampleRate.load(); }

    //==============================================================================================
    // Members

    // "MIDI CC Channel": 0 Omni, 1..16; written directly by the settings panel.
    std::atomic<std::uint8_t> inputChannel { 0 };
    // Set to 1 by the settings panel's "PANIC" button; served and cleared by the next block.
    std::atomic<std::uint8_t> panicRequested { 0 };

    KvManager& owner;

    // MIDI learn and the learnt commands; the processor hands it every incoming event.
    KvMidiMapping mapping { owner };

    // Device lists; message thread only.
    juce::Array<KvMidiDeviceInfo> inputDevices;
    juce::Array<KvMidiDeviceInfo> outputDevices;

    RiffOutput riffOutputs[numRiffs];

    // "Plugin MIDI Output": read by nothing else, the processor's own MIDI output reaches no device.
    std::uint8_t outputRiff = allRiffs;

    // Guards riffOutputs, outputRiff and the audition fields.
    juce::CriticalSection lock;

    std::int32_t auditionRequest = -2; // -2 none, -1 stop, 0..127 note to start
    std::uint8_t auditionRiff = 0;
    std::int32_t auditionNote = -1; // the sounding audition note, -1 none
    std::uint8_t auditionNoteRiff = 0;
    std::uint8_t auditionNoteChannel = 1;
    std::int32_t auditionSamplesLeft = 0;

    KvListenerList<Listener> listeners;

private:
    void timerCallback() override;
    KvSequencer* sequencer (int riff) const;

    std::atomic<double> sampleRate { 44100.0 };
    std::unique_ptr<KvMidiDeviceAccess> devices;
};
