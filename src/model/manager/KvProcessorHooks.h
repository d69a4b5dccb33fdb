#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The parts the block processing calls that live elsewhere: MIDI learn, the performance manager and
// the riff and grid boundary handling. The processor holds one pointer to each (null: that step is
// skipped) and calls them on the audio thread, inside its callback lock.

// MIDI learn and the dispatch of learnt commands. True when the message was used (learnt or
// dispatched); a used message goes no further.
class KvIncomingMidiHandler
{
public:
    virtual ~KvIncomingMidiHandler() = default;
    virtual bool handleIncomingMidiMessage (const juce::MidiMessage& message) = 0;
};

// The performance manager's side of the block: the keyboard state it shares with the on-screen
// keyboards, its trigger mode, and the incoming notes it plays. (KvPerformanceKeyboard is the
// on-screen keyboard component.)
class KvPerformanceHook
{
public:
    virtual ~KvPerformanceHook() = default;

    // Shared with the on-screen keyboards; its key events are merged into each block's incoming MIDI.
    virtual juce::MidiKeyboardState& getKeyboardState() = 0;

    // True in the "Keyboard" sequencer mode, where held keys start and stop playback.
    virtual bool isKeyboardSequencerMode() const = 0;

    // Once per block with the transport's playing flag.
    virtual void updatePlayState (bool transportPlaying) = 0;

    // Offered every incoming message that MIDI learn did not use; true when consumed.
    virtual bool handleMidiMessage (const juce::MidiMessage& message) = 0;
};

// The central manager's boundary handling (infinity modes), run inside the block.
class KvBoundaryHandler
{
public:
    virtual ~KvBoundaryHandler() = default;
    virtual void handleRiffBoundary() = 0;
    virtual void handleGridBoundary() = 0;
};
