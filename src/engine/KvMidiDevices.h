#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

// Device access of the MIDI manager. The manager itself never touches a device: it lists and
// opens them through KvMidiDeviceAccess, and it sends through KvMidiOutputPort. The application
// installs the framework's devices (engine/host/KvJuceMidiDevices); tests install a scripted
// device list and recording outputs.

// One MIDI device as the system lists it; both texts empty means no device.
struct KvMidiDeviceInfo
{
    juce::String name;
    juce::String identifier;

    bool isEmpty() const noexcept { return name.isEmpty() && identifier.isEmpty(); }
    bool operator== (const KvMidiDeviceInfo& o) const noexcept { return name == o.name && identifier == o.identifier; }
    bool operator!= (const KvMidiDeviceInfo& o) const noexcept { return ! (*this == o); }
};

// One open MIDI output.
class KvMidiOutputPort
{
public:
    virtual ~KvMidiOutputPort() = default;

    // Sends one message straight away on the calling thread (message thread only: this is device I/O).
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    // Queues a block of events for sending at startMillisecondCounter + samplePosition / samplesPerSecond
    // (seconds, on the high-resolution millisecond counter). Called on the audio thread once per block:
    // it must not allocate, wait for a device or block on a lock held by slow work.
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMillisecondCounter,
                                      double samplesPerSecond) = 0;

    // The thread that delivers queued blocks; started after opening, stopped before the port goes away.
    virtual void startBackgroundThread() = 0;
    virtual void stopBackgroundThread() = 0;
};

// Lists the system's MIDI devices and opens outputs. Message thread only.
class KvMidiDeviceAccess
{
public:
    virtual ~KvMidiDeviceAccess() = default;

    virtual juce::Array<KvMidiDeviceInfo> getAvailableInputDevices() = 0;
    virtual juce::Array<KvMidiDeviceInfo> getAvailableOutputDevices() = 0;

    // Null when the device cannot be opened. May take a while (a device driver is involved).
    virtual std::unique_ptr<KvMidiOutputPort> openOutputDevice (const KvMidiDeviceInfo& device) = 0;
};
