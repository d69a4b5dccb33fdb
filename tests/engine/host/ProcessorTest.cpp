#include "engine/host/ProcessorRig.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace processor_test
{

using namespace lurvex::test;

namespace
{
// One step of a 1/16 riff at 120 bpm and 44100 Hz.
constexpr double stepSamples = 5512.5;

// MIDI learn stand-in: records where the transport stood when each event arrived.
struct FakeLearn : KvIncomingMidiHandler
{
    explicit FakeLearn (KvPlayhead& p) : playhead (p) {}

    bool handleIncomingMidiMessage (const juce::MidiMessage& m) override
    {
        seen.push_back ({ playhead.getPosition(), m });
        return consumes != nullptr && consumes (m);
    }

    KvPlayhead& playhead;
    std::function<bool (const juce::MidiMessage&)> consumes;
    std::vector<std::pair<std::int64_t, juce::MidiMessage>> seen;
};

// Performance keyboard stand-in.
struct FakeKeyboard : KvPerformanceHook
{
    juce::MidiKeyboardState& getKeyboardState() override { return state; }
    bool isKeyboardSequencerMode() const override { return keyboardMode; }
    void updatePlayState (bool playing) override { playStates.push_back (playing); }

    bool handleMidiMessage (const juce::MidiMessage& m) override
    {
        seen.push_back (m);
        return false;
    }

    juce::MidiKeyboardState state;
    bool keyboardMode = false;
    std::vector<bool> playStates;
    std::vector<juce::MidiMessage> seen;
};

struct CountingBoundaries : KvBoundaryHandler
{
    void handleRiffBoundary() override { ++riffBoundaries; }
    void handleGridBoundary() override { ++gridBoundaries; }
    int riffBoundaries = 0;
    int gridBoundaries = 0;
};

struct ActiveListener : KvSequencer::Listener
{
    void sequencerActiveChanged (bool a) override { changes.push_back (a); }
    std::vector<bool> changes;
};

using NoteKey = std::tuple<std::int64_t, int, int, int, bool>; // sample, riff, channel, note, on

std::vector<NoteKey> noteKeys (const std::vector<ProcessorRig::Event>& events)
{
    std::vector<NoteKey> keys;
    for (const auto& e : events)
        if (e.message.isNoteOnOrOff())
            keys.emplace_back (e.sample, e.riff, e.message.getChannel(), e.message.getNoteNumber(), e.message.isNoteOn());
    return keys;
}

juce::MidiBuffer eventsAt (std::initializer_list<std::pair<int, juce::MidiMessage>> list)
{
    juce::MidiBuffer b;
    for (const auto& [sample, message] : list)
        b.addEvent (message, sample);
    return b;
}

// Rising zero crossings per second over a stretch of the recorded left channel.
double frequencyOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::int64_t first = -1, last = -1;
    int crossings = 0;

    for (std::size_t i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = (std::int64_t) i;
            else
                ++crossings;
            last = (std::int64_t) i;
        }
    }

    return crossings > 0 ? crossings * 44100.0 / (double) (last - first) : 0.0;
}

float peakOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

//==================================================================================================

TEST (Processor, FixedAnswersAndBusLayouts)
{
    ProcessorRig rig;
    auto& p = rig.proc();

    EXPECT_EQ (p.getName(), "Lurvex 4");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (7), "Default");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getParameters().size(), 0);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::Array<Set> outputs;
        juce::Array<Set> inputs;
        bool supported;
    };

    const Case cases[] = {
        { { Set::stereo() }, {}, true },
        { { Set::mono() }, {}, true },
        { { Set::create5point1() }, {}, false },
        { { Set::disabled() }, {}, false },
        { { Set::stereo(), Set::disabled() }, {}, true },
        { { Set::stereo(), Set::mono() }, {}, true },
        { { Set::stereo(), Set::quadraphonic() }, {}, false },
        { { Set::stereo() }, { Set::create7point1() }, true }, // inputs are not examined
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses = c.outputs;
        layout.inputBuses = c.inputs;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.outputs[0].getDescription();
    }
}

TEST (Processor, RiffNotesLandAtTheirSamplesAndEachOutputGetsOnlyItsRiff)
{
    ProcessorRig rig;
    rig.setNotes (0, { makeNote (0, 100, 60), makeNote (400, 100, 62) });
    rig.setNotes (3, { makeNote (200, 100, 67) });
    auto out0 = rig.openOutput (0, 1);
    auto out3 = rig.openOutput (3, 2);

    rig.recordAudio = true;
    rig.playhead().requestPlaying (true);
    rig.blocks (60);

    const auto keys = noteKeys (rig.events);
    const std::vector<NoteKey> expected {
        { 0, 0, 1, 60, true },
        { 5513, 0, 1, 60, false },
        { 11025, 3, 4, 67, true },
        { 16538, 3, 4, 67, false },
        { 22050, 0, 1, 62, true },
        { 27563, 0, 1, 62, false },
    };
    EXPECT_EQ (keys, expected);

    // Each output gets one block per processed block, timed at the processing rate, with only its
    // own riff's messages at their positions in the block.
    for (auto [log, riff] : { std::pair { out0, 0 }, std::pair { out3, 3 } })
    {
        ASSERT_EQ (log->blocks.size(), 60u);
        std::vector<NoteKey> sent;

        for (std::size_t b = 0; b < log->blocks.size(); ++b)
        {
            EXPECT_EQ (log->blocks[b].samplesPerSecond, 44100.0);
            if (b > 0)
            {
                EXPECT_GE (log->blocks[b].startMs, log->blocks[b - 1].startMs);
            }

            for (const auto& e : log->blocks[b].events)
                if (e.message.isNoteOnOrOff())
                    sent.emplace_back ((std::int64_t) b * 512 + e.sample, riff, e.message.getChannel(),
                                       e.message.getNoteNumber(), e.message.isNoteOn());
        }

        EXPECT_EQ (sent, noteKeys (rig.eventsOf (riff)));
    }

    // The preview synthesiser sounds the riffs.
    EXPECT_GT (peakOf (rig.left, 1000, 5000), 0.05f);
    EXPECT_GT (peakOf (rig.left, 12000, 15000), 0.05f);
}

TEST (Processor, IncomingEventsCutTheBlockWithoutMovingTheRiffs)
{
    auto run = [] (bool withIncoming) {
        ProcessorRig rig (256);
        rig.setNotes (0, { makeNote (0, 50, 60), makeNote (150, 120, 62), makeNote (330, 30, 64) });
        rig.setNotes (2, { makeNote (100, 40, 70), makeNote (250, 80, 71) });
        rig.riff (2).setShuffle (40);
        rig.playhead().requestPlaying (true);

        for (int b = 0; b < 120; ++b)
        {
            if (withIncoming)
                rig.block (eventsAt ({ { b % 7, juce::MidiMessage::controllerEvent (1, 20, b % 128) },
                                       { 100 + b % 50, juce::MidiMessage::noteOn (1, 30, (juce::uint8) 90) },
                                       { 100 + b % 50, juce::MidiMessage::noteOff (1, 30) },
                                       { 255, juce::MidiMessage::pitchWheel (1, 100) } }));
            else
                rig.block();
        }

        return std::pair { noteKeys (rig.events), rig.playhead().getPosition() };
    };

    const auto plain = run (false);
    const auto cut = run (true);
    EXPECT_FALSE (plain.first.empty());
    EXPECT_EQ (cut.first, plain.first);
    EXPECT_EQ (cut.second, plain.second);
    EXPECT_EQ (plain.second, 120 * 256);
}

TEST (Processor, EventsAreHandledBetweenSubBlocksAndLearnComesFirst)
{
    ProcessorRig rig (128);
    FakeLearn learn (rig.playhead());
    FakeKeyboard keyboard;
    rig.proc().setMidiLearnHandler (&learn);
    rig.proc().setPerformanceKeyboard (&keyboard);

    // Learn takes controllers; notes go on to the keyboard.
    learn.consumes = [] (const juce::MidiMessage& m) { return m.isController(); };

    rig.playhead().requestPlaying (true);
    rig.block();
    ASSERT_EQ (rig.playhead().getPosition(), 128);

    rig.block (eventsAt ({ { 10, juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) },
                           { 10, juce::MidiMessage::controllerEvent (1, 7, 100) },
                           { 40, juce::MidiMessage::noteOff (1, 40) } }));

    // Renders of 10, 30 and 88 samples: both events at 10 see the transport 10 samples in.
    ASSERT_EQ (learn.seen.size(), 3u);
    EXPECT_EQ (learn.seen[0].first, 128 + 10);
    EXPECT_EQ (learn.seen[1].first, 128 + 10);
    EXPECT_EQ (learn.seen[2].first, 128 + 40);
    EXPECT_EQ (rig.playhead().getPosition(), 256);

    ASSERT_EQ (keyboard.seen.size(), 2u);
    EXPECT_TRUE (keyboard.seen[0].isNoteOn());
    EXPECT_TRUE (keyboard.seen[1].isNoteOff());

    // The keyboard state took the incoming notes, and heard the play state once per block.
    EXPECT_FALSE (keyboard.state.isNoteOn (1, 40));
    EXPECT_EQ (keyboard.playStates, (std::vector<bool> { true, true }));

    rig.proc().setMidiLearnHandler (nullptr);
    rig.proc().setPerformanceKeyboard (nullptr);
}

TEST (Processor, SoloAndMuteDecideWhichRiffsSound)
{
    ProcessorRig rig;
    for (int i = 0; i < 6; ++i)
        rig.setNotes (i, { makeNote (0, 50, 60 + i), makeNote (200, 50, 70 + i) });

    ActiveListener listener;
    rig.riff (0).listeners.add (&listener);

    rig.riff (2).setSolo (true);
    rig.playhead().requestPlaying (true);
    rig.block();

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.riff (i).active, i == 2) << i;

    auto soundingRiffs = [&] (std::int64_t from, std::int64_t to) {
        std::set<int> riffs;
        for (const auto& e : rig.events)
            if (e.message.isNoteOn() && e.sample >= from && e.sample < to)
                riffs.insert (e.riff);
        return riffs;
    };

    EXPECT_EQ (soundingRiffs (0, 512), (std::set<int> { 2 }));

    // Muting the soloed riff silences it; the others stay silent while its solo is on.
    {
        auto& r = rig.riff (2);
        const juce::ScopedLock sl (r.lock);
        r.mute = true;
    }
    rig.blocks (5);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (rig.riff (i).active) << i;

    // Without solo and mute every riff sounds again, re-aligned to the running transport: each
    // plays its step-2 note on time.
    {
        auto& r = rig.riff (2);
        const juce::ScopedLock sl (r.lock);
        r.mute = false;
        r.solo = false;
    }
    rig.blocks (20);
    EXPECT_EQ (soundingRiffs (11025, 11026), (std::set<int> { 0, 1, 2, 3, 4, 5 }));

    // The riff's listeners heard each change, on the message thread.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.changes.size() == 2; }));
    EXPECT_EQ (listener.changes, (std::vector<bool> { false, true }));
    rig.riff (0).listeners.remove (&listener);
}

TEST (Processor, PanicSilencesOutputsInstrumentAndKeyboard)
{
    ProcessorRig rig;
    rig.setNotes (0, { makeNote (0, 3200, 60) }); // sounds for the whole loop
    rig.setNotes (4, { makeNote (0, 3200, 64) });
    auto out0 = rig.openOutput (0, 1);
    auto out4 = rig.openOutput (4, 2);
    rig.manager().midiManager.setRiffOutputChannel (4, 11);

    FakeKeyboard keyboard;
    keyboard.state.noteOn (3, 50, 1.0f);
    keyboard.state.noteOn (16, 51, 1.0f);
    rig.proc().setPerformanceKeyboard (&keyboard);
    // The stand-in takes the performance manager's place in the block; the riffs still ask the
    // manager whether the running transport lets them play.
    rig.manager().performanceManager.updatePlayState (true);

    rig.recordAudio = true;
    rig.playhead().requestPlaying (true);
    rig.blocks (20);
    ASSERT_GT (peakOf (rig.left, 9000, 10240), 0.05f);

    const auto blocksBefore = out0->blocks.size();
    rig.manager().midiManager.panicRequested = 1;
    rig.block();

    EXPECT_EQ ((int) rig.manager().midiManager.panicRequested, 0);
    EXPECT_FALSE (keyboard.state.isNoteOn (3, 50));
    EXPECT_FALSE (keyboard.state.isNoteOn (16, 51));
    EXPECT_FALSE (rig.riff (0).mainNote.active);

    // One all-notes-off at the start of the block on each output, on its riff's channel.
    for (auto [log, channel] : { std::pair { out0, 1 }, std::pair { out4, 11 } })
    {
        const auto& events = log->blocks[blocksBefore].events;
        int count = 0;
        for (const auto& e : events)
            if (e.message.isAllNotesOff())
            {
                ++count;
                EXPECT_EQ (e.sample, 0);
                EXPECT_EQ (e.message.getChannel(), channel);
            }
        EXPECT_EQ (count, 1);
    }

    // The preview synthesiser hears it too: after its release the notes, which will never get a
    // note-off of their own, are silent.
    rig.blocks (12);
    EXPECT_EQ (peakOf (rig.left, 21 * 512 + 3600, rig.left.size()), 0.0f);

    rig.proc().setPerformanceKeyboard (nullptr);
}

TEST (Processor, AuditionNoteWhileStoppedAtItsPitch)
{
    ProcessorRig rig;
    rig.manager().audioTrackManager.setInstrumentType (1); // sine
    auto out1 = rig.openOutput (1, 1);
    rig.recordAudio = true;

    rig.block();
    rig.manager().midiManager.requestAuditionNote (1, 69);
    rig.blocks (20);

    const auto keys = noteKeys (rig.eventsOf (1));
    const std::vector<NoteKey> expected { { 512, 1, 2, 69, true }, { 512 + 7938, 1, 2, 69, false } };
    EXPECT_EQ (keys, expected);
    EXPECT_NEAR (frequencyOf (rig.left, 512 + 1000, 512 + 7900), 440.0, 1.0);
    EXPECT_EQ (out1->all.size(), 2u);

    // While the transport runs, a request never sounds.
    rig.playhead().requestPlaying (true);
    rig.block();
    rig.manager().midiManager.requestAuditionNote (1, 70);
    rig.blocks (3);
    EXPECT_EQ (noteKeys (rig.eventsOf (1)).size(), 2u);
}

TEST (Processor, TransportRequestsStartFromZeroAndAreAppliedOnce)
{
    ProcessorRig rig;
    rig.setNotes (0, { makeNote (0, 100, 60) });

    struct PlayingListener : KvPlayhead::Listener
    {
        void playingChanged (bool p) override { changes.push_back (p); }
        std::vector<bool> changes;
    } listener;
    rig.playhead().addListener (&listener);

    rig.blocks (3);
    EXPECT_EQ (rig.playhead().getPosition(), 0); // stopped: the position holds
    EXPECT_TRUE (rig.events.empty());

    rig.playhead().requestPlaying (true);
    rig.blocks (4);
    EXPECT_TRUE (rig.playhead().isPlaying());
    EXPECT_EQ (rig.playhead().getPosition(), 4 * 512);
    EXPECT_EQ (rig.playhead().getTransportRequest(), KvPlayhead::noRequest);

    // A request equal to the state changes nothing.
    rig.playhead().requestPlaying (true);
    rig.block();
    EXPECT_EQ (rig.playhead().getPosition(), 5 * 512);

    rig.playhead().requestPlaying (false);
    rig.block();
    EXPECT_FALSE (rig.playhead().isPlaying());

    // Starting again rewinds and plays the first step at the first sample of that block.
    rig.playhead().requestPlaying (true);
    const auto startSample = rig.position;
    rig.block();
    ASSERT_FALSE (rig.events.empty());
    EXPECT_EQ (noteKeys (rig.events).back(), (NoteKey { startSample, 0, 1, 60, true }));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.changes.size() == 3; }));
    EXPECT_EQ (listener.changes, (std::vector<bool> { true, false, true }));
    rig.playhead().removeListener (&listener);
}

TEST (Processor, PositionJumpRestartsTheRiffsButATempoChangeDoesNot)
{
    ProcessorRig rig;
    rig.setNotes (0, { makeNote (0, 200, 60), makeNote (200, 200, 62) });
    rig.playhead().requestPlaying (true);
    rig.blocks (5); // the first note sounds

    // Jump back to the start while the note sounds: the next block first ends it, then starts the
    // riff afresh from step 0.
    rig.playhead().setPosition (0);
    const auto jumpSample = rig.position;
    rig.block();

    std::vector<NoteKey> atJump;
    for (const auto& k : noteKeys (rig.events))
        if (std::get<0> (k) == jumpSample)
            atJump.push_back (k);
    EXPECT_EQ (atJump, (std::vector<NoteKey> { { jumpSample, 0, 1, 60, false }, { jumpSample, 0, 1, 60, true } }));

    // Halving the tempo keeps the musical place: the note goes on and ends at its own time.
    rig.playhead().setBpm (60.0);
    const auto tempoSample = rig.position;
    rig.blocks (60);

    const auto keys = noteKeys (rig.events);
    const auto firstAfter = std::find_if (keys.begin(), keys.end(), [&] (const NoteKey& k) { return std::get<0> (k) > jumpSample; });
    ASSERT_NE (firstAfter, keys.end());
    EXPECT_FALSE (std::get<4> (*firstAfter));                 // the note-off of note 60 ...
    EXPECT_GT (std::get<0> (*firstAfter), tempoSample + 512); // ... well after the tempo change
    EXPECT_EQ (std::get<3> (*firstAfter), 60);
}

TEST (Processor, BoundariesOfAudibleRiffsReachTheManagerHandling)
{
    ProcessorRig rig;
    CountingBoundaries boundaries;
    rig.proc().setBoundaryHandler (&boundaries);

    // Riffs 0 and 1 loop over two steps; riff 1 is muted.
    rig.riff (0).setStepRange ({ 0, 1 });
    rig.riff (1).setStepRange ({ 0, 1 });
    rig.riff (1).setMute (true);

    rig.riff (1).halfPointCount = 7;

    rig.manager().gategridInfinitySubdivision = 2;
    rig.playhead().requestPlaying (true);

    // Blocks cut at incoming events lose no loop end.
    const int loops = 6;
    for (int b = 0; rig.position < (std::int64_t) (loops * 2 * stepSamples) - 512; ++b)
        rig.block (b % 2 == 0 ? juce::MidiBuffer() : eventsAt ({ { 100, juce::MidiMessage::controllerEvent (1, 1, 1) }, { 300, juce::MidiMessage::controllerEvent (1, 1, 2) } }));

    EXPECT_EQ (boundaries.riffBoundaries, loops - 1);
    // One grid tick per loop end plus one per half-loop crossing.
    EXPECT_EQ (boundaries.gridBoundaries, (loops - 1) + loops);
    // A silent riff's reports are left where they are.
    EXPECT_EQ ((int) rig.riff (1).halfPointCount, 7);
    EXPECT_EQ ((int) rig.riff (0).halfPointCount, 0);

    // With the default subdivision only loop ends tick the grid.
    boundaries = {};
    rig.manager().gategridInfinitySubdivision = 1;
    rig.blocks ((int) (2 * 2 * stepSamples / 512));
    EXPECT_EQ (boundaries.riffBoundaries, 2);
    EXPECT_EQ (boundaries.gridBoundaries, 2);

    rig.proc().setBoundaryHandler (nullptr);
}

TEST (Processor, SystemMidiDevicesComeThroughTheFramework)
{
    // Whatever the machine has (often nothing): the lists are the framework's, in its order.
    KvProcessor processor;
    const auto outputs = juce::MidiOutput::getAvailableDevices();
    const auto inputs = juce::MidiInput::getAvailableDevices();
    const auto& midi = processor.getManager().midiManager;

    ASSERT_EQ (midi.outputDevices.size(), outputs.size());
    for (int i = 0; i < outputs.size(); ++i)
    {
        EXPECT_EQ (midi.outputDevices[i].name, outputs[i].name);
        EXPECT_EQ (midi.outputDevices[i].identifier, outputs[i].identifier);
    }
    EXPECT_EQ (midi.inputDevices.size(), inputs.size());

    // A device that does not exist cannot be opened.
    EXPECT_EQ (KvProcessor::makeSystemMidiDevices()->openOutputDevice ({ "Nowhere", "no-such-port:99" }), nullptr);
}

} // namespace processor_test
