// MIDI learn inside the processor's blocks: events fed in offline blocks are learnt, dispatched at
// their place in the block, and only the ones nothing is bound to go on to the performance keyboard.

#include "engine/host/ProcessorRig.h"
#include "model/generate/KvPerformanceManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
juce::MidiBuffer eventsAt (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer buffer;
    for (const auto& [sample, message] : events)
        buffer.addEvent (message, sample);
    return buffer;
}

bool anyRiffKeyHeld (const KvPerformanceManager& p)
{
    bool any = p.riffsAllKey.load();
    for (const auto& k : p.riffKeys)
        any = any || k.load();
    return any;
}

int noteOnsOf (const ProcessorRig& rig, int riff, std::int64_t from)
{
    int count = 0;
    for (const auto& e : rig.eventsOf (riff))
        if (e.message.isNoteOn() && e.sample >= from)
            ++count;
    return count;
}
} // namespace

TEST (ProcessorMidiLearn, LearntControllerMutesARiffFromTheNextBlockOn)
{
    ProcessorRig rig;
    auto& mapping = rig.manager().midiManager.mapping;
    // A short note on every step of every riff.
    for (int i = 0; i < 6; ++i)
    {
        auto& r = rig.riff (i);
        const juce::ScopedLock sl (r.lock);
        r.notes.clear();
        for (int step = 0; step < 32; ++step)
            appendNote (r.notes, makeNote (step * 100, 50, 60 + i));
    }

    // Learn: the controller binds the command and goes no further.
    mapping.learningCommand = (std::int32_t) kvMidiCommandId ("riff-2-mute");
    rig.block (eventsAt ({ { 5, juce::MidiMessage::controllerEvent (9, 21, 0) } }));
    mapping.learningCommand = -1;
    EXPECT_EQ (mapping.getCommandForController (21), kvMidiCommandId ("riff-2-mute"));
    EXPECT_FALSE (rig.riff (1).mute);

    rig.playhead().requestPlaying (true);
    rig.blocks (4);
    EXPECT_GT (noteOnsOf (rig, 1, 0), 0);

    // A value of 64 or more mutes riff 2, whatever the channel; the other riffs play on.
    rig.block (eventsAt ({ { 300, juce::MidiMessage::controllerEvent (3, 21, 100) } }));
    EXPECT_TRUE (rig.riff (1).mute);

    const auto from = rig.position;
    rig.blocks (40);
    EXPECT_EQ (noteOnsOf (rig, 1, from), 0);
    EXPECT_GT (noteOnsOf (rig, 0, from), 0);

    rig.block (eventsAt ({ { 0, juce::MidiMessage::controllerEvent (3, 21, 63) } }));
    EXPECT_FALSE (rig.riff (1).mute);
    pumpMessages (5);
}

TEST (ProcessorMidiLearn, OnlyUnboundNotesReachThePerformanceKeyboard)
{
    ProcessorRig rig;
    auto& mapping = rig.manager().midiManager.mapping;
    auto& performance = rig.manager().performanceManager;

    // Notes 36 and 38 lie in the riff keyboard's zone; 36 is bound to a command.
    mapping.assignNote (kvMidiCommandId ("riff-3-solo"), 36);

    rig.block (eventsAt ({ { 10, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90) } }));
    EXPECT_TRUE (rig.riff (2).solo);
    EXPECT_FALSE (anyRiffKeyHeld (performance));

    rig.block (eventsAt ({ { 10, juce::MidiMessage::noteOff (1, 36) },
                           { 20, juce::MidiMessage::noteOn (1, 38, (juce::uint8) 90) } }));
    EXPECT_TRUE (rig.riff (2).solo) << "a release toggles nothing";
    EXPECT_TRUE (anyRiffKeyHeld (performance));

    rig.block (eventsAt ({ { 0, juce::MidiMessage::noteOff (1, 38) } }));
    pumpMessages (5);
}

TEST (ProcessorMidiLearn, RollsWaitForTheMessageThreadInArrivalOrder)
{
    ProcessorRig rig;
    auto& mapping = rig.manager().midiManager.mapping;
    rig.setNotes (3, { makeNote (0, 50, 60) });

    mapping.assignNote (kvMidiCommandId ("riff-4-regenerate"), 50);
    mapping.assignNote (kvMidiCommandId ("riff-4-clear"), 51);

    // Inside the block nothing is rolled; the clear that follows waits behind the roll.
    rig.block (eventsAt ({ { 10, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90) },
                           { 20, juce::MidiMessage::noteOn (1, 51, (juce::uint8) 90) } }));
    {
        const juce::ScopedLock sl (rig.riff (3).lock);
        ASSERT_EQ (rig.riff (3).notes.size(), 1u);
        EXPECT_EQ (rig.riff (3).notes[0].pitch, 60);
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] {
        const juce::ScopedLock sl (rig.riff (3).lock);
        return rig.riff (3).notes.empty();
    }));
}
