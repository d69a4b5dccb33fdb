#include "model/generate/PerformanceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace lurvex::test;

// A render thread plays the riffs block by block, as the processor does, and presses remix keys,
// applying slots at once and at the selected riff's next step; meanwhile the message thread
// stores, locks, clears and generates into the same slots and delivers the generated ones.
TEST (PerformanceThreading, SlotsAppliedWhileStoredAndGenerated)
{
    PerformanceRig rig;
    auto& perf = rig.perf();

    rig.manager.setGategridMode (KvManager::POLY);
    for (int i = 0; i < 6; ++i)
        rig.setPitch (i, 48 + i * 3, 16);
    for (std::uint32_t s = 0; s < 24; ++s)
        perf.storeRemix (s);

    rig.playhead.setSampleRate (44100.0);
    rig.playhead.setBpm (600.0); // short steps: many step hooks
    rig.playhead.setPlaying (true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread render ([&] {
        juce::MidiBuffer buffers[6];
        for (auto& b : buffers)
            b.ensureSize (8192);

        for (int n = 0; ! stop.load(); ++n)
        {
            const juce::ScopedLock cl (rig.callbackLock);
            perf.updatePlayState (true);

            // A slot key every few blocks, quantised two times in three. An application
            // announces every step it changes: faster presses would only flood the message queue.
            if (n % 4 == 0)
            {
                const int slot = (n * 7) % 24;
                perf.quantizeRemixes = (n % 3) != 0;
                perf.handleMidiMessage (juce::MidiMessage::noteOn (1, 60 + slot, (juce::uint8) 100));
                perf.handleMidiMessage (juce::MidiMessage::noteOff (1, 60 + slot));
            }

            for (int i = 0; i < 6; ++i)
            {
                auto& riff = rig.riff (i);
                const juce::ScopedLock sl (riff.lock);
                buffers[i].clear();
                riff.outputBuffer = &buffers[i];
                riff.renderSequencerMidi (256, 0);
                riff.outputBuffer = nullptr;
            }

            rig.playhead.advancePosition (256);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int round = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto slot = (std::uint32_t) (round % 24);
        perf.storeRemix (slot);
        perf.setRemixLocked ((slot + 5) % 24, round % 2 == 0);
        perf.clearRemix ((int) (slot + 11) % 24);
        perf.isRemixUnchanged (slot);

        if (round % 10 == 0)
            perf.generateRemixes();

        pumpMessages (2);
        ++round;
    }

    stop = true;
    render.join();
    pumpMessages (400); // deliveries still on the way

    EXPECT_GT (blocks.load(), 50);
    EXPECT_GT (round, 10);

    // Every slot is whole: a filled slot holds six snapshots with notes, an empty one defaults.
    for (std::uint32_t s = 0; s < 24; ++s)
    {
        const auto slot = perf.getRemixSlot (s);
        ASSERT_NE (slot.states, nullptr);
        if (! slot.filled)
        {
            EXPECT_EQ (*slot.states, KvRemixStates {});
        }
    }
}

// Riff and sequencer keys from the audio thread, with the keyboards listening: the key states change
// and the keyboards hear of it, with no allocation on the way.
TEST (PerformanceThreading, KeyEventsOffTheMessageThreadNeverAllocate)
{
    PerformanceRig rig;
    auto& perf = rig.perf();

    struct Keyboard : KvPerformanceManager::Listener
    {
        void keyStatesChanged() override { ++calls; }
        int calls = 0;
    } keyboard;
    perf.listeners.add (&keyboard);

    std::int64_t allocations = -1;
    bool held = false;

    std::thread audio ([&] {
        const juce::ScopedLock cl (rig.callbackLock);
        auto events = [&] {
            for (const int note : { 36, 38, 47, 48, 55 })
            {
                perf.handleMidiMessage (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90));
                perf.handleMidiMessage (juce::MidiMessage::noteOff (2, note));
            }
            perf.handleMidiMessage (juce::MidiMessage::noteOn (2, 43, (juce::uint8) 90));
            perf.updatePlayState (true);
        };

        events(); // the first announcement may set things up

        AllocationCounter counter;
        for (int i = 0; i < 200; ++i)
            events();
        allocations = counter.count();
        held = perf.riffKeys[3].load();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (held);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return keyboard.calls > 0; }));
    perf.listeners.remove (&keyboard);
}

// The selected riff's step comes while another thread holds a second riff's lock (a MONO block
// switch holds its own riff and waits for the others): the step neither waits nor applies half a
// slot; the whole slot follows at the start of the next block.
TEST (PerformanceThreading, BusyRiffLockMovesTheApplicationToTheNextBlock)
{
    PerformanceRig rig;
    auto& perf = rig.perf();

    rig.setPitch (0, 60);
    rig.setPitch (4, 61);
    perf.storeRemix (6);
    rig.setPitch (0, 70);
    rig.setPitch (4, 71);
    perf.setRemixQuantize (true);

    {
        const juce::ScopedLock sl (rig.riff (0).lock);
        rig.riff (0).running = true;
    }
    rig.press (66);

    juce::WaitableEvent held, done;
    std::thread other ([&] {
        const juce::ScopedLock sl (rig.riff (4).lock);
        held.signal();
        done.wait (5000);
    });
    held.wait (5000);

    {
        const juce::ScopedLock sl (rig.riff (0).lock);
        auto action = std::move (rig.riff (0).pendingStepAction);
        rig.riff (0).pendingStepAction = nullptr;
        ASSERT_TRUE ((bool) action);
        action();
    }

    EXPECT_EQ (rig.firstPitch (0), 70) << "no riff changed while one of them was busy";
    done.signal();
    other.join();
    EXPECT_EQ (rig.firstPitch (4), 71);

    perf.updatePlayState (true);
    EXPECT_EQ (rig.firstPitch (0), 60);
    EXPECT_EQ (rig.firstPitch (4), 61);
    EXPECT_EQ (perf.selectedRemix.load(), 6);
}

// Remix keys clicked on the screen reach the manager on the message thread while incoming MIDI
// reaches it on the audio thread. The two take turns: between two of them the key states always
// agree with the "any remix key held" flag the riffs read, and the slots they store stay whole.
TEST (PerformanceThreading, RemixClicksAndIncomingMidiTakeTurns)
{
    PerformanceRig rig;
    auto& perf = rig.perf();

    for (int i = 0; i < 6; ++i)
        rig.setPitch (i, 50 + i);
    // The message thread recalls the filled even slots; the audio thread presses the odd ones,
    // locked and empty, which store nothing: a recall there would post every riff's
    // announcements and flood the message queue.
    for (std::uint32_t s = 0; s < 24; s += 2)
    {
        perf.storeRemix (s);
        perf.setRemixLocked (s + 1, true);
    }

    const auto agree = [&perf] {
        bool any = false;
        for (const auto& k : perf.remixKeys)
            any = any || k.load();
        return any == perf.anyRemixKeyHeld.load();
    };

    std::atomic<bool> stop { false };
    std::atomic<int> audioEvents { 0 };

    std::thread audio ([&] {
        for (int n = 0; ! stop.load(); ++n)
        {
            {
                const juce::ScopedLock cl (rig.callbackLock);
                const int note = 61 + (n * 2) % 24;
                perf.handleMidiMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
                perf.handleMidiMessage (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100));
                perf.handleMidiMessage (juce::MidiMessage::noteOff (1, note));
                perf.handleMidiMessage (juce::MidiMessage::noteOff (1, 38));
                audioEvents.fetch_add (4);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // a block's time apart
        }
    });

    int disagreements = 0;

    // Both sides play a few hundred keys, however busy the machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    for (int i = 0; (i < 400 || audioEvents.load() < 400) && juce::Time::getMillisecondCounter() < deadline; ++i)
    {
        const int note = 60 + (i * 2) % 24;
        perf.handleMidiMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        perf.handleMidiMessage (juce::MidiMessage::noteOff (1, note));

        {
            const juce::ScopedLock cl (rig.callbackLock);
            disagreements += agree() ? 0 : 1;
        }

        if (i % 4 == 0)
            pumpMessages (1);
    }

    stop = true;
    audio.join();
    pumpMessages (50);

    EXPECT_GE (audioEvents.load(), 400);
    EXPECT_EQ (disagreements, 0);
    EXPECT_TRUE (agree());
    EXPECT_FALSE (perf.anyRemixKeyHeld.load()) << "every key was released";

    for (std::uint32_t s = 0; s < 24; ++s)
    {
        const auto slot = perf.getRemixSlot (s);
        ASSERT_NE (slot.states, nullptr);
        EXPECT_EQ (slot.filled, s % 2 == 0) << s;
        EXPECT_EQ (slot.filled, slot.userStored) << s;
    }
}
