/*
 * Tests a MIDI output that queues blocks of events with due times and delivers them from a
 * background thread. A block's events are due at its start time plus their sample offset converted
 * to milliseconds, and the thread hands over those the clock has reached. The subclass here
 * replaces the clock and the delivery, so timing is steered by the test and the results can be
 * inspected.
 */
#include "engine/KvQueuedMidiOutput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
// Delivers into a list, on a clock the test moves by hand.
class ClockedOutput final : public KvQueuedMidiOutput
{
public:
    explicit ClockedOutput (int capacity = 64) : KvQueuedMidiOutput (capacity) {}
    // The thread calls deliver and now, which use members of this class, so it has to end before
    // they are destroyed.
    ~ClockedOutput() override { stopBackgroundThread(); }

    // Returns a copy taken under the mutex, since the background thread may be appending.
    std::vector<juce::MidiMessage> delivered()
    {
        const std::lock_guard<std::mutex> g (mutex);
        return received;
    }

    std::atomic<double> clock { 1000.0 };

private:
    void deliver (const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> g (mutex);
        received.push_back (m);
    }

    double now() const override { return clock.load(); }

    std::mutex mutex;
    std::vector<juce::MidiMessage> received;
};

juce::MidiBuffer blockOf (std::initializer_list<std::pair<int, int>> notesAtSamples)
{
    juce::MidiBuffer b;
    for (auto [sample, note] : notesAtSamples)
        b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
    return b;
}
} // namespace

TEST (QueuedMidiOutput, DeliversEachEventWhenItsTimeHasCome)
{
    ClockedOutput out;
    out.startBackgroundThread();

    // At 1000 samples per second one sample is one millisecond.
    out.sendBlockOfMessages (blockOf ({ { 0, 60 }, { 20, 61 }, { 50, 62 } }), 1000.0, 1000.0);

    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return out.delivered().size() == 1; }));
    // Gives the thread time to deliver too early, if it were going to.
    juce::Thread::sleep (30);
    EXPECT_EQ (out.delivered().size(), 1u); // the others are not due yet

    // The second event is due at 1020 and the third at 1050, so 1025 releases just one.
    out.clock = 1025.0;
    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return out.delivered().size() == 2; }));
    juce::Thread::sleep (30);
    EXPECT_EQ (out.delivered().size(), 2u);

    out.clock = 1050.0;
    ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return out.delivered().size() == 3; }));

    const auto got = out.delivered();
    EXPECT_EQ (got[0].getNoteNumber(), 60);
    EXPECT_EQ (got[1].getNoteNumber(), 61);
    EXPECT_EQ (got[2].getNoteNumber(), 62);
    EXPECT_EQ (out.getNumPending(), 0);
}

TEST (QueuedMidiOutput, QueueingABlockNeverAllocates)
{
    ClockedOutput out (4096);
    const auto block = blockOf ({ { 0, 60 }, { 100, 61 }, { 200, 62 }, { 300, 63 } });

    {
        // The output and the block are built before counting starts, so only the queueing is
        // measured.
        lurvex::test::AllocationCounter counter;

        for (int i = 0; i < 500; ++i)
            out.sendBlockOfMessages (block, 5000.0 + i, 44100.0);

        EXPECT_EQ (counter.count(), 0);
    }

    // The thread was never started, so all 500 * 4 events are still there.
    EXPECT_EQ (out.getNumPending(), 2000);
}

TEST (QueuedMidiOutput, FullQueueDropsAndCountsAndStoppingDropsThePending)
{
    ClockedOutput out (8); // the queue keeps one slot free: 7 fit
    juce::MidiBuffer big;
    for (int i = 0; i < 10; ++i)
        big.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 1), i);

    // Longer messages are never queued.
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0x02, 0xf7 };
    big.addEvent (sysex, (int) sizeof (sysex), 3);

    out.sendBlockOfMessages (big, 99999.0, 1000.0);
    EXPECT_EQ (out.getNumPending(), 7);
    // Ten notes less the seven that fit; the sysex message is not counted as dropped.
    EXPECT_EQ (out.getNumDropped(), 3);

    // The clock stands at 1000 and the events are due from 99999, so the running thread has
    // nothing to deliver before it is stopped.
    out.startBackgroundThread();
    out.stopBackgroundThread();
    EXPECT_EQ (out.getNumPending(), 0);
    EXPECT_TRUE (out.delivered().empty());

    // Sent at once it goes straight through.
    out.sendMessageNow (juce::MidiMessage::allNotesOff (3));
    ASSERT_EQ (out.delivered().size(), 1u);
    EXPECT_TRUE (out.delivered()[0].isAllNotesOff());
}
