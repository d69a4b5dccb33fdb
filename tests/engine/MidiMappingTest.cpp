#include "engine/KvMidiMapping.h"
#include "engine/KvPlayhead.h"
#include "model/KvManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using lurvex::test::pumpMessages;

namespace
{
KvMidiCommandId id (const char* key) { return kvMidiCommandId (key); }

struct TestProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override {}
    juce::CriticalSection callbackLock;
};

struct MappingRecorder : KvMidiMapping::Listener
{
    void midiMappingChanged (KvMidiCommandId c) override { changed.push_back (c); }
    void midiMapUpdated() override { ++updates; }

    std::vector<KvMidiCommandId> changed;
    int updates = 0;
};

struct Fixture
{
    TestProcessor processor;
    KvPlayhead playhead;
    KvManager manager { &processor, playhead };
    KvMidiMapping& mapping = manager.midiManager.mapping;
};

juce::MidiMessage noteOn (int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage cc (int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

// Every bound entry is found in its reverse table and every taken reverse slot belongs to the
// command whose entry names it.
void expectConsistent (const KvMidiMapping& mapping)
{
    for (const auto& row : commandTable)
    {
        const auto m = mapping.getMapping (row.id);

        if (m.number != KvMidiMapping::Mapping::unbound)
        {
            ASSERT_LE (m.number, 127) << row.key;
            const auto holder = m.isNote ? mapping.getCommandForNote (m.number) : mapping.getCommandForController (m.number);
            EXPECT_EQ (holder, row.id) << row.key;
        }
    }

    for (int n = 0; n < 128; ++n)
    {
        for (const bool note : { true, false })
        {
            const auto holder = note ? mapping.getCommandForNote ((std::uint8_t) n) : mapping.getCommandForController ((std::uint8_t) n);

            if (holder == kvNoMidiCommand)
                continue;

            const auto m = mapping.getMapping (holder);
            EXPECT_TRUE (m.isNote == note && m.number == n) << "slot " << n;
        }
    }
}
} // namespace

TEST (MidiMapping, StartsUnboundAsControllersWithLearningOff)
{
    Fixture f;
    EXPECT_EQ (f.mapping.learningCommand.load(), -1);

    for (const auto& row : commandTable)
        EXPECT_EQ (f.mapping.getMapping (row.id), (KvMidiMapping::Mapping { false, 255 })) << row.key;

    for (int n = 0; n < 128; ++n)
    {
        EXPECT_EQ (f.mapping.getCommandForNote ((std::uint8_t) n), kvNoMidiCommand);
        EXPECT_EQ (f.mapping.getCommandForController ((std::uint8_t) n), kvNoMidiCommand);
    }

    // Nothing bound: every note and controller goes on its way.
    EXPECT_FALSE (f.mapping.handleIncomingMidiMessage (noteOn (60, 100)));
    EXPECT_FALSE (f.mapping.handleIncomingMidiMessage (cc (7, 100)));
    EXPECT_FALSE (f.mapping.handleIncomingMidiMessage (juce::MidiMessage::pitchWheel (1, 9000)));
}

TEST (MidiMapping, LearnsNotesOnlyForCommandsThatAcceptThem)
{
    Fixture f;

    // A note-on of velocity 0 and a note-off both learn, on any channel; learning stays on.
    f.mapping.learningCommand = (std::int32_t) id ("riff-1-select");
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (noteOn (60, 0, 5)));
    EXPECT_EQ (f.mapping.getMapping (id ("riff-1-select")), (KvMidiMapping::Mapping { true, 60 }));
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (juce::MidiMessage::noteOff (16, 61)));
    EXPECT_EQ (f.mapping.getMapping (id ("riff-1-select")), (KvMidiMapping::Mapping { true, 61 }));
    EXPECT_EQ (f.mapping.getCommandForNote (60), kvNoMidiCommand);
    EXPECT_EQ (f.mapping.getCommandForNote (61), id ("riff-1-select"));

    // "shuffle" takes no notes: while it is learnt, a bound note still dispatches as usual.
    f.mapping.learningCommand = (std::int32_t) id ("shuffle");
    f.mapping.assignNote (id ("riff-2-mute"), 40);
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (noteOn (40, 90)));
    EXPECT_TRUE (f.manager.sequencers[1]->mute);
    EXPECT_FALSE (f.mapping.handleIncomingMidiMessage (noteOn (41, 90)));
    EXPECT_EQ (f.mapping.getMapping (id ("shuffle")), (KvMidiMapping::Mapping { false, 255 }));

    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (cc (74, 3)));
    EXPECT_EQ (f.mapping.getMapping (id ("shuffle")), (KvMidiMapping::Mapping { false, 74 }));
    EXPECT_EQ (f.mapping.getCommandForController (74), id ("shuffle"));

    // An id outside the table has no entry to hold a binding.
    f.mapping.learningCommand = 12345;
    EXPECT_FALSE (f.mapping.handleIncomingMidiMessage (cc (75, 3)));
    EXPECT_EQ (f.mapping.getCommandForController (75), kvNoMidiCommand);
    expectConsistent (f.mapping);
}

TEST (MidiMapping, AssignStealsClearsAndSwitchesKind)
{
    Fixture f;
    MappingRecorder recorder;
    f.mapping.addListener (&recorder);

    const auto a = id ("riff-1-solo");
    const auto b = id ("riff-2-solo");

    f.mapping.assignNote (b, 60);
    recorder.changed.clear();

    // A takes note 60 from B: B is left an unbound note binding and told once; A is told twice.
    f.mapping.assignNote (a, 60);
    EXPECT_EQ (f.mapping.getMapping (a), (KvMidiMapping::Mapping { true, 60 }));
    EXPECT_EQ (f.mapping.getMapping (b), (KvMidiMapping::Mapping { true, 255 }));
    EXPECT_EQ (recorder.changed, (std::vector<KvMidiCommandId> { a, b, a }));

    // Re-binding A frees its old note.
    f.mapping.assignController (a, 20);
    EXPECT_EQ (f.mapping.getCommandForNote (60), kvNoMidiCommand);
    EXPECT_EQ (f.mapping.getCommandForController (20), a);

    // Switching to a note when note 20 is taken: unbound note binding, controller 20 freed.
    f.mapping.assignNote (b, 20);
    recorder.changed.clear();
    f.mapping.setMappingIsNote (a, true);
    EXPECT_EQ (f.mapping.getMapping (a), (KvMidiMapping::Mapping { true, 255 }));
    EXPECT_EQ (f.mapping.getCommandForController (20), kvNoMidiCommand);
    EXPECT_EQ (f.mapping.getCommandForNote (20), b);
    EXPECT_EQ (recorder.changed, (std::vector<KvMidiCommandId> { a }));

    // The same kind again changes nothing and tells nobody.
    f.mapping.setMappingIsNote (a, true);
    EXPECT_EQ (recorder.changed.size(), 1u);

    // Switching with the number free moves the binding across.
    f.mapping.assignController (a, 30);
    f.mapping.setMappingIsNote (a, true);
    EXPECT_EQ (f.mapping.getMapping (a), (KvMidiMapping::Mapping { true, 30 }));
    EXPECT_EQ (f.mapping.getCommandForNote (30), a);

    f.mapping.clearMapping (a);
    EXPECT_EQ (f.mapping.getMapping (a), (KvMidiMapping::Mapping { true, 255 }));
    EXPECT_EQ (f.mapping.getCommandForNote (30), kvNoMidiCommand);

    // Ids outside the table and numbers outside 0..127 change nothing.
    f.mapping.assignNote (kvNoMidiCommand, 10);
    f.mapping.assignController (b, 200);
    f.mapping.clearMapping (kvNoMidiCommand);
    EXPECT_EQ (f.mapping.getCommandForNote (10), kvNoMidiCommand);
    EXPECT_EQ (f.mapping.getMapping (b), (KvMidiMapping::Mapping { true, 20 }));
    expectConsistent (f.mapping);

    // Reset: everything unbound, kinds kept, learning off, one whole-map notification.
    f.mapping.learningCommand = (std::int32_t) b;
    f.mapping.resetToDefaults();
    EXPECT_EQ (f.mapping.learningCommand.load(), -1);
    EXPECT_EQ (f.mapping.getMapping (b), (KvMidiMapping::Mapping { true, 255 }));
    EXPECT_EQ (f.mapping.getCommandForNote (20), kvNoMidiCommand);
    EXPECT_EQ (recorder.updates, 1);
    expectConsistent (f.mapping);

    f.mapping.removeListener (&recorder);
}

TEST (MidiMapping, NotesPressAndReleaseControllersCarryTheirValue)
{
    Fixture f;
    auto& riff2 = *f.manager.sequencers[1];

    // A note toggles the mute on each press and ignores releases (note-off, velocity 0).
    f.mapping.assignNote (id ("riff-2-mute"), 50);
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (noteOn (50, 1)));
    EXPECT_TRUE (riff2.mute);
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (noteOn (50, 0)));
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (juce::MidiMessage::noteOff (1, 50)));
    EXPECT_TRUE (riff2.mute);
    EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (noteOn (50, 127)));
    EXPECT_FALSE (riff2.mute);

    // A controller mutes at 64..127 and unmutes at 0..63, whatever the channel.
    f.mapping.assignController (id ("riff-2-mute"), 7);
    for (const auto& [value, muted] : { std::pair { 64, true }, { 63, false }, { 127, true }, { 0, false } })
    {
        EXPECT_TRUE (f.mapping.handleIncomingMidiMessage (cc (7, value, 1 + value % 16)));
        EXPECT_EQ (riff2.mute, muted) << value;
    }

    // A trigger command acts at 127 only.
    f.mapping.assignController (id ("riff-3-clear"), 8);
    auto& riff3 = *f.manager.sequencers[2];
    ASSERT_FALSE (riff3.notes.empty());
    for (int v = 0; v < 127; ++v)
        f.mapping.controllerValueChanged (id ("riff-3-clear"), (std::uint8_t) v);
    EXPECT_FALSE (riff3.notes.empty());
    f.mapping.handleIncomingMidiMessage (cc (8, 127));
    EXPECT_TRUE (riff3.notes.empty());
}
