/*
 * Lists the system's MIDI devices in the program's own type and opens outputs. An opened device is
 * wrapped in a port that owns it and inherits the queue and the sender thread, adding only the
 * last step of passing a message on.
 */
#include "engine/host/KvJuceMidiDevices.h"

#include "engine/KvQueuedMidiOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
juce::Array<KvMidiDeviceInfo> toDeviceInfos (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::Array<KvMidiDeviceInfo> result;

    for (const auto& d : devices)
        result.add ({ d.name, d.identifier });

    return result;
}

class FrameworkOutputPort final : public KvQueuedMidiOutput
{
public:
    explicit FrameworkOutputPort (std::unique_ptr<juce::MidiOutput> deviceToUse) : device (std::move (deviceToUse)) {}

    ~FrameworkOutputPort() override
    {
        // The sender calls deliver: it must stop before the device goes.
        stopBackgroundThread();
    }

private:
    // Runs on the sender thread for queued events, and on the caller's own thread for
    // sendMessageNow.
    void deliver (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace

juce::Array<KvMidiDeviceInfo> KvJuceMidiDevices::getAvailableInputDevices()
{
    return toDeviceInfos (juce::MidiInput::getAvailableDevices());
}

juce::Array<KvMidiDeviceInfo> KvJuceMidiDevices::getAvailableOutputDevices()
{
    return toDeviceInfos (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<KvMidiOutputPort> KvJuceMidiDevices::openOutputDevice (const KvMidiDeviceInfo& device)
{
    auto output = juce::MidiOutput::openDevice (device.identifier);

    if (output == nullptr)
        return nullptr;

    // The sender is not started here: timed blocks stay queued until startBackgroundThread is
    // called, while sendMessageNow works right away.
    return std::make_unique<FrameworkOutputPort> (std::move (output));
}
