#include "engine/KvMidiMapping.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace midi_mapping_test
{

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

TEST (MidiMapping, ValueTermsAtTheirEdges)
{
    Fixture f;
    auto& m = f.manager;

    struct Row
    {
        const char* key;
        int value;
        std::function<int()> read;
        int expected;
    };

    const auto dice = [&] { return (int) m.diceMode.load(); };
    const auto blocks = [&] { return (int) m.gategridBlocksCount.load(); };
    const auto speed = [&] { return (int) (m.globalPlaybackSpeed.load() * 100); };
    const auto octave = [&] { return (int) m.sequencers[0]->octaveState.load(); };

    // Smart (2) is stored as Random.
    const Row rows[] = {
        { "dice-mode", 0, dice, 0 },
        { "dice-mode", 41, dice, 0 },
        { "dice-mode", 42, dice, 1 },
        { "dice-mode", 83, dice, 1 },
        { "dice-mode", 84, dice, 0 },
        { "dice-mode", 127, dice, 0 },
        { "gategrid-division", 0, blocks, 4 },
        { "gategrid-division", 42, blocks, 4 },
        { "gategrid-division", 43, blocks, 8 },
        { "gategrid-division", 84, blocks, 8 },
        { "gategrid-division", 85, blocks, 16 },
        { "gategrid-division", 127, blocks, 16 },
        { "playback-speed", 0, speed, 25 },
        { "playback-speed", 31, speed, 25 },
        { "playback-speed", 32, speed, 50 },
        { "playback-speed", 63, speed, 50 },
        { "playback-speed", 64, speed, 100 },
        { "playback-speed", 95, speed, 100 },
        { "playback-speed", 96, speed, 200 },
        { "playback-speed", 127, speed, 200 },
        { "riff-1-octave", 0, octave, 0 },
        { "riff-1-octave", 25, octave, 0 },
        { "riff-1-octave", 26, octave, 1 },
        { "riff-1-octave", 51, octave, 1 },
        { "riff-1-octave", 52, octave, 2 },
        { "riff-1-octave", 76, octave, 2 },
        { "riff-1-octave", 77, octave, 3 },
        { "riff-1-octave", 102, octave, 3 },
        { "riff-1-octave", 103, octave, 4 },
        { "riff-1-octave", 127, octave, 4 },
    };

    for (const auto& row : rows)
    {
        f.mapping.controllerValueChanged (id (row.key), (std::uint8_t) row.value);
        EXPECT_EQ (row.read(), row.expected) << row.key << " at " << row.value;
    }
}

TEST (MidiMapping, UnknownIdsAndUnusedRowsDoNothing)
{
    Fixture f;
    const auto mask = f.manager.selectedRiffsMask.load();

    for (const auto bogus : { kvNoMidiCommand, static_cast<KvMidiCommandId> (0u), id ("no-such-command") })
    {
        f.mapping.keyPressed (bogus, true);
        for (int v = 0; v < 128; ++v)
            f.mapping.controllerValueChanged (bogus, (std::uint8_t) v);
    }

    // The fallback row of a failed lookup is "trigger-mode": it must not have been run.
    EXPECT_EQ (f.manager.performanceManager.getSequencerMode(), KvSequencerMode::Playback);
    EXPECT_EQ (f.manager.selectedRiffsMask.load(), mask);
    f.mapping.runQueuedCommands();
}

// Rolls wait for the message thread; what comes after them waits behind them, so the user's order
// holds: a regenerate followed by a clear leaves the riff empty.
TEST (MidiMapping, QueuedCommandsKeepTheirOrder)
{
    Fixture f;
    auto& riff = *f.manager.sequencers[1];
    ASSERT_FALSE (riff.notes.empty());

    f.mapping.keyPressed (id ("riff-2-regenerate"), true);
    f.mapping.keyPressed (id ("riff-2-clear"), true);
    EXPECT_FALSE (riff.notes.empty()) << "the clear ran ahead of the roll";

    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return riff.notes.empty(); }));

    // Nothing queued: a light command runs at once again.
    f.mapping.keyPressed (id ("riff-2-mute"), true);
    EXPECT_TRUE (riff.mute);

    // Press and release of the instant random reach the riff in order.
    f.manager.selectRiff (1);
    f.mapping.keyPressed (id ("instant-random"), true);
    f.mapping.keyPressed (id ("instant-random"), false);
    EXPECT_FALSE (riff.instantRandomHeld);
    f.mapping.runQueuedCommands();
    EXPECT_FALSE (riff.instantRandomHeld);
}

// The audio thread learns and dispatches while the message thread edits and resets the bindings:
// neither may ever leave a binding that its reverse table does not confirm.
TEST (MidiMappingThreading, LearnWhileTheMessageThreadEditsAndResets)
{
    Fixture f;
    auto& mapping = f.mapping;
    std::atomic<bool> stop { false };

    const KvMidiCommandId learnt[] = { id ("riff-1-solo"), id ("shuffle"), id ("riff-3-link"), id ("fold") };
    const KvMidiCommandId edited[] = { id ("riff-1-solo"), id ("riff-2-solo"), id ("shuffle"), id ("fold") };

    std::thread audio ([&] {
        juce::Random random (1);
        int i = 0;

        while (! stop.load())
        {
            mapping.learningCommand = (std::int32_t) learnt[(i / 7) % 4];
            const int number = random.nextInt (6);

            if (random.nextBool())
                mapping.handleIncomingMidiMessage (noteOn (number, 1 + random.nextInt (127)));
            else
                mapping.handleIncomingMidiMessage (cc (number, random.nextInt (128)));

            (void) mapping.getMapping (learnt[i % 4]);
            ++i;
        }
    });

    juce::Random random (2);

    for (int i = 0; i < 4000; ++i)
    {
        const auto command = edited[random.nextInt (4)];
        const auto number = (std::uint8_t) random.nextInt (6);

        switch (random.nextInt (5))
        {
            case 0: mapping.assignNote (command, number); break;
            case 1: mapping.assignController (command, number); break;
            case 2: mapping.clearMapping (command); break;
            case 3: mapping.setMappingIsNote (command, random.nextBool()); break;
            default: mapping.resetToDefaults(); break;
        }
    }

    stop = true;
    audio.join();

    mapping.learningCommand = -1;
    expectConsistent (mapping);
    pumpMessages (5);
}

// Commands queued by the audio thread while the message thread runs them arrive whole and in order.
TEST (MidiMappingThreading, QueuedCommandsArriveInOrder)
{
    Fixture f;

    struct VolumeOrder : KvAudioTrackManager::Listener
    {
        void volumeChanged (float v) override
        {
            values.push_back (v);
            received.fetch_add (1);
        }

        std::vector<float> values;
        std::atomic<int> received { 0 };
    } order;

    f.manager.audioTrackManager.addListener (&order);
    constexpr int rounds = 20;
    std::atomic<bool> done { false };

    // Each round fits the queue, and the next one starts once the round has arrived: nothing is
    // dropped, so every round must arrive complete and climbing.
    std::thread audio ([&] {
        for (int round = 0; round < rounds; ++round)
        {
            for (int v = 1; v <= 127; ++v)
                f.mapping.controllerValueChanged (id ("synth-volume"), (std::uint8_t) v);

            while (order.received.load() < (round + 1) * 127)
                std::this_thread::yield();
        }
        done = true;
    });

    while (! done.load())
        f.mapping.runQueuedCommands();

    audio.join();
    f.manager.audioTrackManager.removeListener (&order);

    ASSERT_EQ (order.values.size(), (std::size_t) rounds * 127);
    for (std::size_t i = 0; i < order.values.size(); ++i)
        ASSERT_EQ (order.values[i], (float) (i % 127 + 1) / 127.0f) << i;

    pumpMessages (5);
}

} // namespace midi_mapping_test
