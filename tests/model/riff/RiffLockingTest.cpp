// Stress tests for fields that two threads share: each pairs a writer that changes a field under
// its owner's lock with a reader on another thread. Under ThreadSanitizer an unlocked read or
// compare shows up as a data race; in other builds they check that nothing deadlocks.

#include "engine/KvPlayhead.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int iterations = 1500;

KvNote note (std::uint16_t start, std::uint16_t length, std::uint8_t pitch)
{
    KvNote n;
    n.start = start;
    n.length = length;
    n.pitch = pitch;
    return n;
}

// Runs both loops at once and lets the messages they posted arrive.
template <typename A, typename B>
void runTogether (A&& first, B&& second)
{
    std::atomic<int> ready { 0 };
    auto start = [&ready] {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
    };

    std::thread a ([&] { start(); for (int i = 0; i < iterations; ++i) first(i); });
    std::thread b ([&] { start(); for (int i = 0; i < iterations; ++i) second(i); });
    a.join();
    b.join();
    lurvex::test::pumpMessages (50);
}
} // namespace

// A MIDI command on the audio thread and the user interface may set one riff field at the same
// time: the "already equal" check must read the field under the lock its writer holds.
TEST (RiffLockingThreading, SettersOnTwoThreadsCompareUnderTheLock)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[1];

    auto setters = [&riff] (int i) {
        riff.setShuffle ((std::uint8_t) (i % 7));
        riff.setMotion ((KvMotion) (i % 3));
        riff.setQuantization ((KvNoteLength) (i % kvNumNoteLengths));
        riff.setStepRange ({ (std::uint8_t) (i % 4), 31 });
        KvStep step;
        step.volume = (std::uint8_t) (40 + i % 3);
        riff.setStep (3, step, false, false);
        riff.setScaleRoot ((std::uint8_t) (i % 12));
        riff.setFold ((i % 2) != 0);
        riff.setShowScale ((i % 2) != 0);
    };

    runTogether (setters, [&] (int i) { setters (i + 1); });
}

// The pitch infinity redraws pitches on the audio thread inside the new-step hook while the user
// changes the dice's pitch range, which is guarded by the dice's lock.
TEST (RiffLockingThreading, PitchInfinityReadsTheDiceRangeUnderItsLock)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[0];

    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        riff.notes.push_back (note (0, 100, 60));
        riff.notes.push_back (note (400, 100, 64));
    }
    // The manager's first dice roll left a random pitch range; under load the writer below may not
    // run before the reader has finished, so every range the infinity can read must be one of the
    // two the writer sets.
    riff.dice.setPitchRange ({ 50, 70 });
    riff.setPitchInfinityLoops (1);
    riff.setPitchInfinityActive (true);
    ASSERT_TRUE (riff.inSelection.load());

    runTogether (
        [&] (int) {
            const juce::ScopedLock sl (riff.lock);
            riff.wrappedThisStep = true;
            riff.onProcessMessagesNewStep();
        },
        [&] (int i) { riff.dice.setPitchRange ((i % 2) != 0 ? juce::Range<int> { 40, 60 } : juce::Range<int> { 50, 70 }); });

    const juce::ScopedLock sl (riff.lock);
    for (const auto& n : riff.notes)
    {
        EXPECT_GE ((int) n.pitch, 40);
        EXPECT_LE ((int) n.pitch, 70);
    }
}

// The MONO rule and the manual block activation look at the other riffs' blocks while those riffs
// switch blocks on another thread.
TEST (RiffLockingThreading, MonoRuleReadsOtherRiffsBlocksUnderTheirLocks)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    ASSERT_EQ (manager.gategridMode.load(), KvManager::MONO);

    for (auto& r : manager.sequencers)
        r->clearNotes();

    auto& other = *manager.sequencers[1];

    runTogether (
        [&] (int i) {
            if ((i % 2) != 0)
                manager.enforceSingleActiveBlock (0, (std::uint8_t) 2);
            else
                manager.sequencers[0]->prepareManualGategridBlockActivation (0);
        },
        [&] (int i) {
            other.setBlockActive (0, (i % 2) != 0, true, false, false);
            manager.sequencers[3]->setBlockActive (0, (i % 2) == 0, true, false, false);
        });

    // Empty riffs never make the manual activation fall back to POLY.
    EXPECT_EQ (manager.gategridMode.load(), KvManager::MONO);
}

// Spreading generated velocities walks every riff's exclusion flags while another thread clears
// those riffs.
TEST (RiffLockingThreading, GeneratedVelocitiesReadOtherRiffsUnderTheirLocks)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[2];

    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        riff.notes.push_back (note (0, 100, 60));
        riff.notes.push_back (note (200, 100, 62));
        riffArticulations[2].assign (2, KvNoteArticulation {});
        riffArticulations[2][0].velocity = 90;
        riffArticulations[2][1].velocity = 100;
    }

    runTogether ([&] (int) { applyGeneratedVelocities (riff, manager); },
                 [&] (int i) { manager.sequencers[(size_t) (i % 2)]->clear(); });

    EXPECT_EQ (manager.globalVolumes[0].load(), 90);
    EXPECT_EQ (manager.globalVolumes[2].load(), 100);

    const juce::ScopedLock sl (riff.lock);
    riffArticulations[2].clear();
}

// MIDI commands stretch riffs on the audio thread, inside the callback lock, while the user
// interface swaps, copies and exports the same riffs: each operation holds one riff's lock at a
// time (the callback lock first where it takes it), so nothing deadlocks or reads a riff unlocked.
TEST (RiffLockingThreading, StretchSwapCopyAndExportShareTheRiffs)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& a = *manager.sequencers[0];
    auto& b = *manager.sequencers[1];

    runTogether (
        [&] (int i) {
            const juce::ScopedLock callbackLock (manager.getCallbackLock());
            a.stretchNotes (i % 2 == 0 ? 2.0 : 0.5);
            b.stretchNotes (i % 3 == 0 ? 0.5 : 2.0);
        },
        [&] (int i) {
            if (i % 3 == 0)
                a.swapWith (&b);
            else if (i % 3 == 1)
                b.copyNotesFrom (&a);
            else
                EXPECT_GE (manager.buildMidiExportSequence (-1).getNumEvents(), 2);
        });

    for (auto* riff : { &a, &b })
    {
        const juce::ScopedLock sl (riff->lock);
        EXPECT_GE (riff->stretchLevel, -3);
        EXPECT_LE (riff->stretchLevel, 3);
    }
}

// The riff's own engine hooks (transport, manager settings, channel, block gating, the new-step
// hook) add nothing to the engine's allocation-free rendering.
TEST (RiffRealtime, RenderingARiffThroughItsHooksNeverAllocates)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    auto& riff = *manager.sequencers[0];

    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        for (int i = 0; i < 64; ++i)
            riff.notes.push_back (note ((std::uint16_t) (i * 50), 75, (std::uint8_t) (48 + i % 24)));
        for (int s = 0; s < 32; ++s)
            riff.steps[s] = KvStep { 90, (std::uint8_t) (1 + s % 3) };
        riff.bends.push_back ({ 4, 2, 3, 2 });
    }
    // The MONO rule hands each block column to a random riff: give this one every block.
    manager.setGategridMode (KvManager::POLY);
    for (std::uint8_t b = 0; b < 16; ++b)
        riff.setBlockActive (b, true, true, false, false);
    riff.setShuffle (30);
    riff.setMotion (KvMotion::PingPong);
    riff.setQuantization (KvNoteLength::n1_64);
    playhead.setPlaying (true);
    // The processor tells the performance keyboard every block that the transport runs.
    manager.performanceManager.updatePlayState (true);

    juce::MidiBuffer buffer;
    buffer.ensureSize (64 * 1024);
    riff.outputBuffer = &buffer;

    int events = 0;
    std::int64_t allocations = 0;

    for (int block = 0; block < 300; ++block)
    {
        buffer.clear();
        {
            lurvex::test::AllocationCounter counter;
            const juce::ScopedLock sl (riff.lock);
            riff.renderSequencerMidi (512, 0);
            allocations += counter.count();
        }
        events += buffer.getNumEvents();
        playhead.advancePosition (512);
    }

    riff.outputBuffer = nullptr;
    EXPECT_GT (events, 200); // the riff really played
    EXPECT_EQ (allocations, 0);
}
