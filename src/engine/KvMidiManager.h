#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class KvManager;

// MIDI side of the manager, in its first form: the six per-riff output slots with the MIDI
// channel every riff plays on (riff i on channel i + 1) and the lock that guards them. The
// device lists, external outputs, panic, audition note and MIDI mapping join this class with
// the MIDI engine; the riffs already read their channel from here.
class KvMidiManager
{
public:
    struct RiffOutput
    {
        std::uint8_t channel = 1; // 1..16
    };

    explicit KvMidiManager (KvManager& ownerToUse) : owner (ownerToUse)
    {
        for (int i = 0; i < 6; ++i)
            riffOutputs[i].channel = static_cast<std::uint8_t> (i + 1);
    }

    KvMidiManager (const KvMidiManager&) = delete;
    KvMidiManager& operator= (const KvMidiManager&) = delete;

    KvManager& owner;
    RiffOutput riffOutputs[6];
    juce::CriticalSection lock;
};
