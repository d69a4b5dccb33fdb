#pragma once

#include "engine/KvMidiDevices.h"

// The system's MIDI devices through the framework (the ALSA sequencer on Linux). Outputs send their
// timed blocks through a queue of their own, so the audio thread never allocates for them.
class KvJuceMidiDevices : public KvMidiDeviceAccess
{
public:
    juce::Array<KvMidiDeviceInfo> getAvailableInputDevices() override;
    juce::Array<KvMidiDeviceInfo> getAvailableOutputDevices() override;
    std::unique_ptr<KvMidiOutputPort> openOutputDevice (const KvMidiDeviceInfo& device) override;
};
