/*
 * Drives a KvMidiManager inside a real KvManager, with scripted devices in place of hardware, and
 * checks both its stored state and what reaches the devices. Each test builds its own Fixture, so
 * slots, channels and device lists start fresh. The device tests select outputs through the riff
 * slots and then read the record that the scripted device keeps of messages, blocks, starting,
 * stopping and destruction. The audition tests instead call processAuditionNote() block by block
 * through AuditionRun, which turns buffer offsets into absolute sample positions. Riff indices run
 * from 0 to 5, while device choices and MIDI channels count from 1.
 */
#include "engine/KvMidiManager.h"
#include "engine/KvPlayhead.h"
#include "engine/MidiTestDevices.h"
#include "model/manager/KvManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace midi_manager_test
{

using namespace lurvex::test;

namespace
{
struct Fixture
{
    Fixture()
    {
        // Both name lists are filled before the device access is handed over, because the tests
        // expect three outputs and one input without calling rescanDevices() first.
        state->outputs = makeDevices ({ "Synth A", "Synth B", "Synth C" });
        state->inputs = makeDevices ({ "Keys" });
        midi.setDeviceAccess (std::make_unique<ScriptedDevices> (state));
    }

    // Gives the riff a sounding main note, as its render would after a note-on.
    void makeSounding (int riff, int channel, int note)
    {
        auto& r = *manager.sequencers[(size_t) riff];
        // The note state is written under the riff's own lock, and the lock is released on return,
        // before a test calls into the manager.
        const juce::ScopedLock sl (r.lock);
        r.mainNote.active = true;
        r.mainNote.sounding = true;
        // The stored note-on carries the channel and note number that a later note-off is checked
        // against, so they must be the ones the test expects to see ended.
        r.mainNote.noteOn = juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100);
    }

    // Declaration order matters here: playhead must exist before manager receives it, and midi
    // binds to a member of manager.
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    KvMidiManager& midi = manager.midiManager;
    std::shared_ptr<ScriptedDeviceState> state = std::make_shared<ScriptedDeviceState>();
};

struct CountingListener : KvMidiManager::Listener
{
    void midiInputsUpdated() override { ++inputs; }
    void midiOutputsUpdated() override { ++outputs; }
    int inputs = 0;
    int outputs = 0;
};

// True when another thread can take the lock at this moment.
bool isFreeForAnotherThread (const juce::CriticalSection& cs)
{
    bool free = false;
    // The attempt has to come from a second thread: a juce::CriticalSection is re-entrant, so the
    // thread that already holds it would succeed and prove nothing. Joining before the return also
    // makes the plain bool safe to read.
    std::thread t ([&] {
        if (cs.tryEnter())
        {
            free = true;
            cs.exit();
        }
    });
    t.join();
    return free;
}

bool isNoteOff (const juce::MidiMessage& m, int channel, int note)
{
    // Passing true also accepts a note-on with velocity 0, which MIDI treats as a note-off.
    return m.isNoteOff (true) && m.getChannel() == channel && m.getNoteNumber() == note;
}
} // namespace

TEST (MidiManager, StartsWithRiffChannelsOneToSixAndNoDevices)
{
    Fixture f;

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ ((int) f.midi.riffOutputs[i].channel, i + 1);
        EXPECT_TRUE (f.midi.riffOutputs[i].device.isEmpty());
        EXPECT_EQ (f.midi.riffOutputs[i].output, nullptr);
        // The channel is read from the slot and from the sequencer, and both must agree: riff 0
        // has channel 1, riff 5 has channel 6.
        EXPECT_EQ (f.manager.sequencers[(size_t) i]->getMidiChannel(), i + 1);
    }

    EXPECT_EQ (f.midi.outputRiff, 6);
    // The starting value differs from the -1 that panic() leaves behind; a waiting note shows up
    // as its own number, such as 40.
    EXPECT_EQ (f.midi.auditionRequest, -2);
    EXPECT_EQ (f.midi.auditionNote, -1);
    EXPECT_EQ ((int) f.midi.panicRequested, 0);
    EXPECT_EQ ((int) f.midi.inputChannel, 0);
    EXPECT_EQ (f.midi.outputDevices.size(), 3);
    EXPECT_EQ (f.midi.inputDevices.size(), 1);
}

TEST (MidiManager, RescanAnnouncesOnlyListsThatChangedAndLeavesSlotsAlone)
{
    Fixture f;
    CountingListener listener;
    // Registered after the fixture is set up, so both counters start at 0 and count only what the
    // rescans below announce.
    f.midi.addListener (&listener);

    f.midi.setRiffOutputDevice (0, 2); // "Synth B"
    ASSERT_NE (f.midi.riffOutputs[0].output, nullptr);

    f.midi.rescanDevices();
    EXPECT_EQ (listener.inputs, 0);
    EXPECT_EQ (listener.outputs, 0);

    // The device of riff 1 vanishes: only the output list is announced, the slot keeps it.
    f.state->outputs = makeDevices ({ "Synth A", "Synth C" });
    f.midi.rescanDevices();
    EXPECT_EQ (listener.inputs, 0);
    EXPECT_EQ (listener.outputs, 1);
    EXPECT_EQ (f.midi.outputDevices.size(), 2);
    EXPECT_EQ (f.midi.riffOutputs[0].device.name, "Synth B");
    EXPECT_NE (f.midi.riffOutputs[0].output, nullptr);

    // Same names in another order differ too.
    f.state->inputs = makeDevices ({ "Pads", "Keys" });
    f.midi.rescanDevices();
    EXPECT_EQ (listener.inputs, 1);
    f.state->inputs = makeDevices ({ "Keys", "Pads" });
    f.midi.rescanDevices();
    EXPECT_EQ (listener.inputs, 2);
    EXPECT_EQ (listener.outputs, 1);

    // The listener is destroyed before the fixture, so it must be removed here or the manager
    // would be left with a dangling pointer.
    f.midi.removeListener (&listener);
}

TEST (MidiManager, ChoosingAnOutputDevice)
{
    // The index counts from 1 and 0 selects nothing: with Synth A, B and C, 1 gives Synth A and 3
    // gives Synth C, while 4 is the first value past the end and 255 the largest a std::uint8_t
    // can hold.
    struct Case
    {
        int index;
        bool failOpen;
        const char* expectedDevice; // "" = slot cleared
    };

    const Case cases[] = {
        { 1, false, "Synth A" },
        { 3, false, "Synth C" },
        { 0, false, "" },
        { 4, false, "" }, // past the list
        { 255, false, "" },
        { 2, true, "" }, // cannot be opened
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        Fixture f;

        // Start from an open device, so that every case also replaces one.
        f.midi.setRiffOutputDevice (4, 1);
        auto first = f.state->lastOpened();
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (first->started);

        // Set only after the first device is open, so that just the second choice fails: index 2
        // is Synth B, whose identifier is "id-Synth B".
        if (c.failOpen)
            f.state->failingIdentifiers.add ("id-Synth B");

        f.midi.setRiffOutputDevice (4, (std::uint8_t) c.index);

        const auto& slot = f.midi.riffOutputs[4];
        EXPECT_EQ (slot.device.name, juce::String (c.expectedDevice));
        // Compares two conditions: the output is null exactly when the slot's name is expected to
        // be empty, so a failed open may not leave a name without a port.
        EXPECT_EQ (slot.output == nullptr, juce::String (c.expectedDevice).isEmpty());
        // The previous port is closed in every case, even when the new one fails to open or, with
        // index 1, when the same device is chosen again. The record in first outlives the port, so
        // it can still be read.
        EXPECT_TRUE (first->stopped);
        EXPECT_TRUE (first->destroyed);

        if (slot.output != nullptr)
        {
            EXPECT_EQ (slot.device.identifier, juce::String ("id-") + c.expectedDevice);
            EXPECT_TRUE (f.state->lastOpened()->started);
            EXPECT_FALSE (f.state->lastOpened()->stopped);
        }

        // The other slots are untouched.
        for (int i = 0; i < 6; ++i)
        {
            if (i != 4)
            {
                EXPECT_EQ (f.midi.riffOutputs[i].output, nullptr);
            }
        }
    }
}

// The probes run inside the device callbacks, at the very moment a port opens or stops. If the
// manager held the lock across that call, the helper thread could not take it and the flag would
// stay false.
TEST (MidiManager, DevicesOpenAndCloseWhileTheAudioLockIsFree)
{
    Fixture f;
    bool lockFreeDuringOpen = false;
    bool riffLockFreeDuringOpen = false;
    bool lockFreeDuringClose = false;

    f.state->onOpen = [&] {
        lockFreeDuringOpen = isFreeForAnotherThread (f.midi.lock);
        riffLockFreeDuringOpen = isFreeForAnotherThread (f.manager.sequencers[2]->lock);
    };

    f.midi.setRiffOutputDevice (2, 1);
    EXPECT_TRUE (lockFreeDuringOpen);
    EXPECT_TRUE (riffLockFreeDuringOpen);

    auto first = f.state->lastOpened();
    // The hook sits on the first port, which stops only when the second choice below replaces it.
    first->onStop = [&] { lockFreeDuringClose = isFreeForAnotherThread (f.midi.lock); };

    // Reset so that the second open has to prove itself; the true left by the first one would hide
    // a held lock.
    lockFreeDuringOpen = false;
    f.midi.setRiffOutputDevice (2, 2);
    EXPECT_TRUE (lockFreeDuringOpen);
    EXPECT_TRUE (lockFreeDuringClose);
    EXPECT_TRUE (first->destroyed);
}

TEST (MidiManager, LeavingADeviceEndsTheSoundingNoteOnIt)
{
    Fixture f;
    f.midi.setRiffOutputDevice (1, 1);
    auto old = f.state->lastOpened();
    // Channel 2 is the default of riff 1, so the note matches what that riff would play.
    f.makeSounding (1, 2, 64);

    // Index 0 clears the slot, so the note-off has to reach the old port before that port is
    // closed.
    f.midi.setRiffOutputDevice (1, 0);

    ASSERT_EQ (old->sentNow.size(), 1u);
    EXPECT_TRUE (isNoteOff (old->sentNow[0], 2, 64));
    EXPECT_EQ (old->sentNow[0].getVelocity(), 0);
    EXPECT_TRUE (old->stopped);
    EXPECT_TRUE (f.manager.sequencers[1]->mainNote.sounding); // the riff's own state is kept

    // Without an open output nothing is sent anywhere.
    f.midi.setRiffOutputDevice (1, 3);
    auto next = f.state->lastOpened();
    EXPECT_TRUE (next->sentNow.empty());
}

TEST (MidiManager, ChangingTheChannelOfASoundingRiff)
{
    Fixture f;
    f.midi.setRiffOutputDevice (3, 1);
    auto port = f.state->lastOpened();
    f.makeSounding (3, 4, 70);

    // Moves riff 3 from channel 4 to 9 while note 70 sounds; the immediate note-off must carry 4,
    // since an instrument listening on 4 would ignore one sent on 9.
    f.midi.setRiffOutputChannel (3, 9);

    ASSERT_EQ (port->sentNow.size(), 1u);
    EXPECT_TRUE (isNoteOff (port->sentNow[0], 4, 70));
    EXPECT_EQ (f.manager.sequencers[3]->getMidiChannel(), 9);
    // The riff still ends that note itself, on the old channel, so the instrument hears the end too.
    EXPECT_TRUE (f.manager.sequencers[3]->mainNote.sounding);
    EXPECT_EQ (f.manager.sequencers[3]->mainNote.noteOn.getChannel(), 4);

    // A stored note-on that is not a channel message ends on channel 1.
    {
        auto& r = *f.manager.sequencers[3];
        const juce::ScopedLock sl (r.lock);
        // JUCE reports channel 0 for a message without a channel, which is no valid channel for a
        // note-off, hence the fallback.
        r.mainNote.noteOn = juce::MidiMessage (0xf8); // clock: no channel
    }
    f.midi.setRiffOutputChannel (3, 10);
    ASSERT_EQ (port->sentNow.size(), 2u);
    EXPECT_EQ (port->sentNow[1].getChannel(), 1);

    // Channels stay within 1..16.
    f.midi.setRiffOutputChannel (0, 0);
    EXPECT_EQ ((int) f.midi.riffOutputs[0].channel, 1);
    f.midi.setRiffOutputChannel (0, 17);
    EXPECT_EQ ((int) f.midi.riffOutputs[0].channel, 16);
}

TEST (MidiManager, PanicResetsSoundingNotesAndPutsAllNotesOffInEveryRiffBuffer)
{
    Fixture f;
    // Gives one riff a channel other than its index plus one, so the check below can tell whether
    // panic() uses the channel set for the slot.
    f.midi.setRiffOutputChannel (5, 12);

    for (int i = 0; i < 6; ++i)
    {
        f.makeSounding (i, i + 1, 60 + i);
        auto& r = *f.manager.sequencers[(size_t) i];
        r.legatoTail.active = r.overlapNote.active = true;
        r.legatoTail.sounding = r.overlapNote.sounding = true;
    }

    // Leaves a request waiting, so the test can see that panic() drops it: auditionRequest goes
    // from 50 to -1.
    f.midi.requestAuditionNote (0, 50);
    f.midi.panicRequested = 1;

    juce::MidiBuffer buffers[6];
    f.midi.panic (buffers);

    EXPECT_EQ ((int) f.midi.panicRequested, 0);
    EXPECT_EQ (f.midi.auditionRequest, -1);

    for (int i = 0; i < 6; ++i)
    {
        const auto& r = *f.manager.sequencers[(size_t) i];
        EXPECT_FALSE (r.mainNote.active || r.mainNote.sounding);
        EXPECT_FALSE (r.legatoTail.active || r.legatoTail.sounding);
        EXPECT_FALSE (r.overlapNote.active || r.overlapNote.sounding);

        // Must be an ASSERT, because dereferencing begin() of an empty buffer below would be
        // invalid.
        ASSERT_EQ (buffers[i].getNumEvents(), 1);
        const auto md = *buffers[i].begin();
        EXPECT_EQ (md.samplePosition, 0);
        const auto m = md.getMessage();
        EXPECT_TRUE (m.isAllNotesOff());
        EXPECT_EQ (m.getChannel(), i == 5 ? 12 : i + 1);
    }
}

TEST (MidiManager, SendingARiffBlockGoesToItsOwnOutputAtTheProcessingRate)
{
    Fixture f;
    f.midi.setSampleRate (48000.0);
    f.midi.setRiffOutputDevice (2, 1);
    auto port = f.state->lastOpened();

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), 17);

    // The two clock readings bracket the call, so the block's start time can be checked without
    // knowing the exact moment it was sent.
    const double before = juce::Time::getMillisecondCounterHiRes();
    f.midi.sendRiffBuffer (2, block);
    f.midi.sendRiffBuffer (1, block); // no output: nothing happens
    const double after = juce::Time::getMillisecondCounterHiRes();

    ASSERT_EQ (port->blocks.size(), 1u);
    EXPECT_EQ (port->blocks[0].samplesPerSecond, 48000.0);
    EXPECT_GE (port->blocks[0].startMs, before);
    EXPECT_LE (port->blocks[0].startMs, after);
    ASSERT_EQ (port->blocks[0].events.size(), 1u);
    // The event keeps its offset in samples; the rate travels beside it, so 17 at 48000 means
    // about 0.35 ms after the block's start.
    EXPECT_EQ (port->blocks[0].events[0].sample, 17);
}

//==================================================================================================
// The audition note

namespace
{
struct AuditionEvent
{
    std::int64_t sample;
    int riff;
    juce::MidiMessage message;
};

// Runs audition blocks and records every event at its absolute sample.
struct AuditionRun
{
    explicit AuditionRun (KvMidiManager& m) : midi (m) {}

    void block (int numSamples, bool running = false)
    {
        // The buffers are reused, so without clearing them the events of earlier blocks would be
        // recorded again at later positions.
        for (auto& b : buffers)
            b.clear();

        midi.processAuditionNote (buffers, numSamples, running);

        // Events are gathered riff by riff, so within one block their order follows the riff index
        // first and the sample second.
        for (int i = 0; i < 6; ++i)
            for (const auto md : buffers[i])
                events.push_back ({ position + md.samplePosition, i, md.getMessage() });

        // Advances only after the events are stored: in the third block of 512 samples, offset 0
        // is recorded as sample 1024.
        position += numSamples;
    }

    KvMidiManager& midi;
    juce::MidiBuffer buffers[6];
    std::vector<AuditionEvent> events;
    std::int64_t position = 0;
};
} // namespace

TEST (MidiManager, AuditionNoteLastsAFixedTimeAtEachRate)
{
    struct Case
    {
        double rate;
        int blockSize;
        std::int64_t length;
    };

    // Every length is 0.18 s at its rate: 44100 * 0.18 = 7938 and 96000 * 0.18 = 17280. With
    // blocks of 512 at 44100, 15 blocks cover 7680 samples, so the note-off falls at offset 258 of
    // the sixteenth.
    const Case cases[] = {
        { 44100.0, 512, 7938 },
        { 48000.0, 512, 8640 },
        { 44100.0, 100, 7938 },
        { 44100.0, 7938, 7938 }, // ends exactly at a block boundary: note-off at sample 0 of the next
        { 96000.0, 64, 17280 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.blockSize);
        Fixture f;
        f.midi.setSampleRate (c.rate);
        f.midi.setRiffOutputChannel (2, 7);
        f.midi.requestAuditionNote (2, 61);

        AuditionRun run (f.midi);
        // Runs about three blocks past the expected end, so a note-off at the start of the
        // following block is caught and a surplus event would break the count of two.
        while (run.position < c.length + 3 * c.blockSize)
            run.block (c.blockSize);

        ASSERT_EQ (run.events.size(), 2u);
        EXPECT_EQ (run.events[0].sample, 0);
        EXPECT_TRUE (run.events[0].message.isNoteOn());
        EXPECT_EQ (run.events[0].message.getVelocity(), 100);
        EXPECT_EQ (run.events[0].message.getChannel(), 7);
        EXPECT_EQ (run.events[1].sample, c.length);
        EXPECT_TRUE (isNoteOff (run.events[1].message, 7, 61));
        EXPECT_EQ (run.events[0].riff, 2);
        EXPECT_EQ (run.events[1].riff, 2);
        EXPECT_EQ (f.midi.auditionNote, -1);
    }
}

TEST (MidiManager, NewAuditionRequestReplacesTheSoundingNoteAtSampleZero)
{
    Fixture f;
    AuditionRun run (f.midi);

    f.midi.requestAuditionNote (0, 60);
    run.block (512);
    // The first note must still be sounding after these 1024 samples, otherwise the new request
    // would have nothing to end.
    run.block (512);

    f.midi.requestAuditionNote (4, 72);
    run.block (512);

    ASSERT_EQ (run.events.size(), 3u);
    EXPECT_EQ (run.events[1].sample, 1024);
    EXPECT_EQ (run.events[1].riff, 0);
    EXPECT_TRUE (isNoteOff (run.events[1].message, 1, 60));
    EXPECT_EQ (run.events[2].sample, 1024);
    EXPECT_EQ (run.events[2].riff, 4);
    // Both events share sample 1024, and the note-off is listed first because riff 0 is read
    // before riff 4; the list alone does not prove an order in time.
    EXPECT_TRUE (run.events[2].message.isNoteOn());
    EXPECT_EQ (run.events[2].message.getChannel(), 5);
    EXPECT_EQ (run.events[2].message.getNoteNumber(), 72);

    // A stop request ends it at sample 0 of the next block.
    f.midi.requestAuditionStop();
    run.block (512);
    ASSERT_EQ (run.events.size(), 4u);
    EXPECT_EQ (run.events[3].sample, 1536);
    EXPECT_TRUE (isNoteOff (run.events[3].message, 5, 72));

    // Empty blocks do nothing at all, not even serve a request.
    f.midi.requestAuditionNote (1, 40);
    run.block (0);
    EXPECT_EQ (run.events.size(), 4u);
    // The request is still waiting with its note number, so a later block with samples can serve
    // it.
    EXPECT_EQ (f.midi.auditionRequest, 40);
}

TEST (MidiManager, AuditionsSoundOnlyWhileTheTransportStandsStill)
{
    Fixture f;
    AuditionRun run (f.midi);

    // Requested while running: never sounds.
    f.midi.requestAuditionNote (0, 60);
    run.block (512, true);
    // The second block stands still and stays silent too, which shows that the running block
    // discarded the request instead of postponing it.
    run.block (512, false);
    EXPECT_TRUE (run.events.empty());

    // Starting the transport while a note sounds ends it at sample 0 of the next block.
    f.midi.requestAuditionNote (0, 62);
    run.block (512, false);
    run.block (512, true);

    ASSERT_EQ (run.events.size(), 2u);
    // The two silent blocks above already moved the position to 1024, so this note starts there
    // and is cut 512 samples later.
    EXPECT_EQ (run.events[0].sample, 1024);
    EXPECT_EQ (run.events[1].sample, 1536);
    EXPECT_TRUE (isNoteOff (run.events[1].message, 1, 62));
}

} // namespace midi_manager_test
