/*
 * Drives a playhead through its setters and checks the position, note lengths and listener calls
 * that result. Note lengths in samples are cached: setting a sample rate alone leaves them as they
 * were, and updateNoteLengths, a tempo change or a playback start recomputes them. The owner
 * supplies the keyboard mode flag and the lock; in keyboard mode the keyboard flag, not the
 * transport, decides the effective play state. Calls on the test's own thread reach listeners
 * before the setter returns, while play state changes from another thread wait until messages are
 * pumped. The threading tests at the end set a second thread against the owner's lock.
 */
#include "engine/KvPlayhead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Stands in for the processor: tests flip the mode directly and can hold the same lock the
// playhead is given. The flag is atomic because the playhead may read it from another thread.
struct FakeProcessor : KvPlayhead::Owner
{
    bool isKeyboardSequencerMode() const override { return keyboardMode.load(); }
    const juce::CriticalSection& getTransportLock() const override { return lock; }

    std::atomic<bool> keyboardMode { false };
    juce::CriticalSection lock;
};

// Writes each callback as text into one list, so a single comparison checks kind, value, order and
// number of calls. The list has no lock and relies on callbacks arriving on the test's thread.
struct TransportEvents : KvPlayhead::Listener
{
    void syncToHostChanged (bool on) override { log.push_back (std::string ("sync ") + (on ? "on" : "off")); }
    void playingChanged (bool on) override { log.push_back (std::string ("playing ") + (on ? "on" : "off")); }
    void bpmChanged (double bpm) override { log.push_back ("bpm " + juce::String (bpm, 2).toStdString()); }

    std::vector<std::string> log;
};

// The processor is declared before the playhead, which keeps a pointer to it, and so outlives it.
// The destructor body removes the listener while both playhead and events still exist.
struct PlayheadFixture : ::testing::Test
{
    PlayheadFixture() { playhead.addListener (&events); }
    ~PlayheadFixture() override { playhead.removeListener (&events); }

    FakeProcessor processor;
    KvPlayhead playhead { &processor };
    TransportEvents events;
};

using Playhead = PlayheadFixture;
using Log = std::vector<std::string>;
} // namespace

TEST (PlayheadDefaults, StartsStoppedAt120BpmAnd44100Hz)
{
    KvPlayhead playhead;
    EXPECT_EQ (playhead.getSampleRate(), 44100.0);
    EXPECT_EQ (playhead.getBpm(), 120.0);
    EXPECT_EQ (playhead.getPosition(), 0);
    EXPECT_FALSE (playhead.isPlaying());
    EXPECT_FALSE (playhead.isKeyboardPlaying());
    EXPECT_FALSE (playhead.isSyncToHost());
    EXPECT_EQ (playhead.getTransportRequest(), -1);
    EXPECT_EQ (playhead.getKeyboardTriggeredRiff(), -1);
    // As a byte, -1 wraps to 255.
    EXPECT_EQ ((std::uint8_t) playhead.getKeyboardTriggeredRiff(), 255);
    EXPECT_EQ (playhead.getOwner(), nullptr);
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (KvNoteLength::n1_4), 22050.0);
}

TEST (PlayheadNoteLengths, StepAndPairLengthsFollowTempoAndRate)
{
    struct Case
    {
        double bpm, rate;
        KvNoteLength noteLength;
        double samples;
    };

    // A quarter note lasts 60 / bpm * rate samples and the others scale from it; a triplet is two
    // thirds of its plain length. At 60 bpm and 48000 Hz a quarter is 48000, an eighth 24000 and
    // its triplet 16000.
    const Case cases[] {
        { 120, 44100, KvNoteLength::n4_1, 352800 },
        { 120, 44100, KvNoteLength::n1_1, 88200 },
        { 120, 44100, KvNoteLength::n1_4, 22050 },
        { 120, 44100, KvNoteLength::n1_16, 5512.5 },
        { 120, 44100, KvNoteLength::n1_64, 1378.125 },
        { 60, 48000, KvNoteLength::n1_2T, 64000 },
        { 60, 48000, KvNoteLength::n1_4, 48000 },
        { 60, 48000, KvNoteLength::n1_8T, 16000 },
        { 90, 44100, KvNoteLength::n1_16, 7350 },
        { 90, 44100, KvNoteLength::n1_32T, 2450 },
        { 999, 44100, KvNoteLength::n1_4, 2648.6486486486488 },
        { 10, 96000, KvNoteLength::n2_1, 4608000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.bpm) + " bpm, " + std::to_string (c.rate) + " Hz, " + nameOf (c.noteLength));
        KvPlayhead playhead;
        playhead.setSampleRate (c.rate);
        playhead.setBpm (c.bpm);
        playhead.updateNoteLengths(); // a tempo equal to the current one recomputes nothing
        EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (c.noteLength), c.samples);
        EXPECT_DOUBLE_EQ (playhead.getNoteLengthPairSamples (c.noteLength), 2 * c.samples);
    }
}

TEST (PlayheadNoteLengths, NewSampleRateWaitsForTheNextRecomputation)
{
    KvPlayhead playhead;
    playhead.setSampleRate (88200);
    // Index 2 is the whole note. This 88200 is still the old length, four quarters of 22050 at
    // 44100 Hz, and matches the new rate only by coincidence.
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (2), 88200);
    playhead.updateNoteLengths();
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (2), 176400);
}

TEST_F (Playhead, SetBpmIgnoresInvalidAndEqualValues)
{
    // 120.0 + 1e-14 rounds to the next double above 120, so an exact comparison would accept it as
    // a new tempo; the playhead has to compare with a tolerance.
    const double ignored[] { 120.0, 120.0 + 1e-14, 0.0, -60.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    playhead.setPosition (1234);

    for (double v : ignored)
        playhead.setBpm (v);

    EXPECT_EQ (playhead.getBpm(), 120.0);
    EXPECT_EQ (playhead.getPosition(), 1234);
    EXPECT_TRUE (events.log.empty());
}

TEST_F (Playhead, SetBpmKeepsTheMusicalPosition)
{
    playhead.setPosition (1000);
    // The position is scaled by old tempo / new tempo, which keeps the same beat: 1000 * 120 / 60
    // = 2000.
    playhead.setBpm (60);

    EXPECT_EQ (playhead.getBpm(), 60.0);
    EXPECT_EQ (playhead.getPosition(), 2000);
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (5), 44100);
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthPairSamples (13), 2 * 2756.25);
    EXPECT_EQ (events.log, (Log { "bpm 60.00" }));

    // floor of 2000 * 60 / 90 = 1333.33
    playhead.setBpm (90);
    EXPECT_EQ (playhead.getPosition(), 1333);

    // The rescale rounds towards minus infinity also for a negative position.
    playhead.setPosition (-1000);
    // -1000 * 90 / 120 is exactly -750, so this step shows no rounding. The next one starts from
    // -750 and gives -1285.71, where truncation towards zero would yield -1285 instead of -1286.
    playhead.setBpm (120);
    EXPECT_EQ (playhead.getPosition(), -750);
    playhead.setBpm (70);
    EXPECT_EQ (playhead.getPosition(), -1286); // -1285.71
}

TEST_F (Playhead, SetBpmHoldsTheTempoBetween10And999)
{
    playhead.setBpm (1e-300);
    EXPECT_EQ (playhead.getBpm(), 10.0);
    // 5 is also held to 10, which equals the current tempo, so this call notifies nobody and the
    // log below has two entries for three calls.
    playhead.setBpm (5);
    playhead.setBpm (1e300);
    EXPECT_EQ (playhead.getBpm(), 999.0);
    EXPECT_EQ (events.log, (Log { "bpm 10.00", "bpm 999.00" }));
    EXPECT_TRUE (std::isfinite (playhead.getNoteLengthSamples (0)));
}

TEST_F (Playhead, TransportStartRewindsAndNotifies)
{
    playhead.setPosition (500);
    playhead.setSampleRate (48000);

    playhead.setPlaying (true);
    EXPECT_TRUE (playhead.isPlaying());
    EXPECT_EQ (playhead.getPosition(), 0);
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (5), 24000); // recomputed with the new rate

    // Moves away from 0 so that a second, unwanted rewind would show.
    playhead.advancePosition (700);
    playhead.setPlaying (true); // no change: nothing happens
    EXPECT_EQ (playhead.getPosition(), 700);

    playhead.setPlaying (false); // stopping keeps the position
    EXPECT_EQ (playhead.getPosition(), 700);
    EXPECT_EQ (events.log, (Log { "playing on", "playing off" }));
}

TEST_F (Playhead, TransportRequestIsTakenOnce)
{
    // A request has three states: -1 for none, 0 for stop and 1 for start. Reading it with
    // getTransportRequest leaves it in place, while takeTransportRequest also resets it to -1.
    playhead.requestPlaying (true);
    EXPECT_EQ (playhead.getTransportRequest(), 1);
    EXPECT_EQ (playhead.takeTransportRequest(), 1);
    EXPECT_EQ (playhead.takeTransportRequest(), -1);

    // There is one slot and no queue: of several requests made before a take, the last wins.
    playhead.requestPlaying (false);
    playhead.requestPlaying (true);
    playhead.requestPlaying (false);
    EXPECT_EQ (playhead.takeTransportRequest(), 0);
    EXPECT_FALSE (playhead.isPlaying()); // a request alone changes nothing
}

TEST_F (Playhead, KeyboardPlayingActsOnlyWhenTheEffectiveStateChanges)
{
    // Playback mode: the keyboard flag is stored but the effective state is the transport's.
    playhead.setPosition (300);
    playhead.setKeyboardPlaying (true);
    EXPECT_TRUE (playhead.isKeyboardPlaying());
    EXPECT_FALSE (playhead.isEffectivelyPlaying());
    EXPECT_EQ (playhead.getPosition(), 300);
    EXPECT_TRUE (events.log.empty());

    // Keyboard mode: the keyboard flag drives playback.
    processor.keyboardMode = true;
    EXPECT_TRUE (playhead.isEffectivelyPlaying());
    // Changing the mode sent no notification by itself, so the log holds an "off" with no "on"
    // before it.
    playhead.setKeyboardPlaying (false);
    EXPECT_EQ (events.log, (Log { "playing off" }));

    playhead.setSampleRate (96000);
    playhead.setKeyboardPlaying (true);
    EXPECT_EQ (playhead.getPosition(), 0);
    // The start recomputed the lengths with the rate set just before: a whole note at 120 bpm
    // lasts 2 seconds, so 2 * 96000.
    EXPECT_DOUBLE_EQ (playhead.getNoteLengthSamples (2), 192000);
    playhead.advancePosition (64);
    playhead.setKeyboardPlaying (true);
    EXPECT_EQ (playhead.getPosition(), 64);

    // The transport's own state does not count in keyboard mode.
    playhead.setPlaying (true);
    playhead.setKeyboardPlaying (false);
    EXPECT_FALSE (playhead.isEffectivelyPlaying());
    EXPECT_EQ (events.log, (Log { "playing off", "playing on", "playing on", "playing off" }));
}

TEST_F (Playhead, SyncToHostNotifiesOnChange)
{
    // Sync is off from the start, so this call must leave no entry.
    playhead.setSyncToHost (false);
    playhead.setSyncToHost (true);
    playhead.setSyncToHost (true);
    playhead.setSyncToHost (false);
    EXPECT_EQ (events.log, (Log { "sync on", "sync off" }));
}

TEST_F (Playhead, KeyboardTriggeredRiffReadsAsTheRiffByte)
{
    playhead.setKeyboardTriggeredRiff (KvPlayhead::allRiffsTriggered);
    // The byte for all riffs must stay distinct from 255, which is read when none has been
    // triggered.
    EXPECT_EQ ((std::uint8_t) playhead.getKeyboardTriggeredRiff(), 254);
    playhead.setKeyboardTriggeredRiff (3);
    EXPECT_EQ (playhead.getKeyboardTriggeredRiff(), 3);
}

TEST_F (Playhead, ChangesOnTheAudioThreadArePostedToTheMessageThread)
{
    processor.keyboardMode = true;
    std::thread audio ([&] {
        playhead.setKeyboardPlaying (true);
        playhead.setPlaying (true);
        playhead.setKeyboardPlaying (false);
    });
    audio.join();

    // Joining the thread does not run the message loop, so nothing may have arrived yet; an entry
    // here would mean a listener was called on the audio thread.
    EXPECT_TRUE (events.log.empty());
    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return events.log.size() == 3; }));
    // Three changes give three calls in their original order; repeated states are not merged into
    // one.
    EXPECT_EQ (events.log, (Log { "playing on", "playing on", "playing off" }));
}

TEST (HostedPluginPlayhead, ReportsTheTransport)
{
    FakeProcessor processor;
    KvPlayhead playhead (&processor);
    KvHostedPluginPlayhead hosted (playhead);

    // 44100 samples at 44100 Hz is 1 second, which at 120 bpm is 2 quarter notes. The fallbacks
    // below differ from the expected values, so a missing value fails too.
    playhead.setPosition (44100);
    auto info = hosted.getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_EQ (info->getBpm().orFallback (0), 120.0);
    EXPECT_EQ (info->getTimeInSamples().orFallback (-1), 44100);
    EXPECT_DOUBLE_EQ (info->getTimeInSeconds().orFallback (0), 1.0);
    EXPECT_DOUBLE_EQ (info->getPpqPosition().orFallback (0), 2.0);
    EXPECT_FALSE (info->getIsRecording());
    EXPECT_FALSE (info->getTimeSignature().hasValue());
    EXPECT_FALSE (info->getBarCount().hasValue());
    EXPECT_FALSE (hosted.canControlTransport());

    struct Case
    {
        bool playing, keyboardPlaying, keyboardMode, reported;
    };

    // Reported is playing || (keyboardPlaying && keyboardMode). The fifth row differs from
    // isEffectivelyPlaying: a hosted plugin is told that the transport runs even in keyboard mode.
    const Case cases[] {
        { false, false, false, false },
        { true, false, false, true },
        { false, true, false, false },
        { false, true, true, true },
        { true, false, true, true },
        { false, false, true, false },
    };

    for (const auto& c : cases)
    {
        // Both flags are set with the mode off and the mode is switched last, so the answer has to
        // be worked out when the position is asked for.
        processor.keyboardMode = false;
        playhead.setPlaying (c.playing);
        playhead.setKeyboardPlaying (c.keyboardPlaying);
        processor.keyboardMode = c.keyboardMode;
        EXPECT_EQ (hosted.getPosition()->getIsPlaying(), c.reported)
            << c.playing << c.keyboardPlaying << c.keyboardMode;
    }

    lurvex::test::pumpMessages (5);
}

TEST (HostedPluginPlayhead, NoQuarterNotePositionWithoutASampleRate)
{
    KvPlayhead playhead;
    KvHostedPluginPlayhead hosted (playhead);
    playhead.setSampleRate (0);
    // Without this call the lengths for 44100 Hz would stay cached and the zero rate would not
    // reach them.
    playhead.updateNoteLengths();
    playhead.setPosition (100);

    auto info = hosted.getPosition();
    EXPECT_EQ (info->getTimeInSamples().orFallback (-1), 100);
    EXPECT_FALSE (info->getPpqPosition().hasValue());
    EXPECT_FALSE (info->getTimeInSeconds().hasValue());
}

// A tempo change must not land inside an audio block: it waits for the processor's lock.
TEST (PlayheadThreading, TempoChangeWaitsForTheProcessorLock)
{
    FakeProcessor processor;
    KvPlayhead playhead (&processor);

    std::atomic<bool> locked { false }, released { false };
    juce::WaitableEvent tempoSet;

    // Plays the part of an audio block: it holds the lock until the wait ends, and sets released
    // before the lock is given up. A setBpm that waits for the lock can therefore only return once
    // released is true.
    std::thread block ([&] {
        const juce::ScopedLock sl (processor.lock);
        locked = true;
        tempoSet.wait (200); // times out unless the tempo change slipped past the lock
        released = true;
    });

    // The tempo thread must not start before the lock is held, or setBpm could finish without
    // meeting it.
    while (! locked.load())
        std::this_thread::yield();

    bool sawReleased = false;
    std::thread ui ([&] {
        playhead.setBpm (90);
        // Must be read before the signal: signalling first would let the block thread set released
        // and hide a tempo change that did not wait.
        sawReleased = released.load();
        tempoSet.signal();
    });

    ui.join();
    block.join();
    EXPECT_TRUE (sawReleased);
    EXPECT_EQ (playhead.getBpm(), 90.0);
    lurvex::test::pumpMessages (5);
}

// The audio thread advances and starts/stops playback while the message thread changes the tempo and
// reads the transport; every change made on the audio thread reaches the listeners on the message thread.
TEST (PlayheadThreading, AudioAndMessageThreadsShareTheTransport)
{
    FakeProcessor processor;
    processor.keyboardMode = true;
    KvPlayhead playhead (&processor);

    struct Counter : KvPlayhead::Listener
    {
        void playingChanged (bool) override { ++count; }
        // A plain int is enough because the calls arrive while this test's thread pumps messages.
        int count = 0;
    } counter;
    playhead.addListener (&counter);

    constexpr int blocks = 2000;
    std::atomic<bool> done { false };

    std::thread audio ([&] {
        for (int i = 0; i < blocks; ++i)
        {
            const juce::ScopedLock sl (processor.lock);
            // Even rounds switch on and odd ones off, starting from off, so each round changes the
            // state and must produce one call: 2000 in all.
            playhead.setKeyboardPlaying (i % 2 == 0);
            playhead.advancePosition (512);
            juce::ignoreUnused (playhead.getNoteLengthPairSamples (9));
        }
        done = true;
    });

    double tempo = 60;
    while (! done.load())
    {
        playhead.setBpm (tempo);
        // Sweeps from 60 up to 201 and starts again, so each call is a real change that takes the
        // lock and recomputes the lengths.
        tempo = tempo > 200 ? 60 : tempo + 1;
        juce::ignoreUnused (playhead.getPosition(), playhead.isEffectivelyPlaying());
        lurvex::test::pumpMessages (1);
    }

    audio.join();
    // Calls posted late may still be queued after the join. The exact count also catches calls
    // that were lost or doubled.
    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return counter.count == blocks; }, 10000));
    // The counter is destroyed before the playhead, so it has to be removed first.
    playhead.removeListener (&counter);
}
