#include "model/core/KvMidiBufferWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::uint8_t> bytesOf (const juce::MidiBuffer& b)
{
    return { b.data.begin(), b.data.end() };
}

// Mostly channel messages, now and then the kinds the writer leaves to the framework: system
// exclusive, meta events, a system message, a stray data byte and a truncated message.
std::vector<std::uint8_t> randomMessage (juce::Random& random)
{
    const int kind = random.nextInt (40);
    const auto data = [&random] { return (std::uint8_t) random.nextInt (128); };

    switch (kind)
    {
        case 0: return { 0xf0, data(), data(), 0xf7 };
        case 1: return { 0xff, 0x01, 0x02, data(), data() };
        case 2: return { 0xf8 };
        case 3: return { data(), data() };
        case 4: return { (std::uint8_t) (0x90 + random.nextInt (16)), data() };
        case 5: return { (std::uint8_t) (0xc0 + random.nextInt (16)), data(), data() }; // longer than its kind
        default: return { (std::uint8_t) (0x80 + random.nextInt (0x70)), data(), data() };
    }
}

void addRandomEvents (juce::Random& random, juce::MidiBuffer& b, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto m = randomMessage (random);
        b.addEvent (m.data(), (int) m.size(), random.nextInt (600) - 50);
    }
}
} // namespace

// The writer against the framework's own addEvent over random event streams: mostly in order (the
// riffs' case), with steps back, equal samples, every message kind, and buffers changed behind the
// writer's back between epochs, to the same size as well.
TEST (MidiBufferWriter, GivesExactlyTheBytesOfAddEvent)
{
    juce::Random random (77);

    for (int round = 0; round < 400; ++round)
    {
        juce::MidiBuffer expected, actual, other;
        KvMidiBufferWriter writer;
        std::uint32_t epoch = (std::uint32_t) random.nextInt (5);
        int sample = random.nextInt (50) - 20;

        addRandomEvents (random, expected, random.nextInt (4));
        actual = expected;

        for (int i = 0; i < 200; ++i)
        {
            const int r = random.nextInt (100);

            if (r < 3)
            {
                // A new epoch in which someone else refills the buffer, here to the very same size.
                ++epoch;
                const auto size = actual.data.size();
                juce::MidiBuffer refill;
                while (refill.data.size() < size)
                    refill.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), random.nextInt (600));

                if (refill.data.size() != size)
                    refill.clear();

                expected = refill;
                actual.data = refill.data;
                sample = random.nextInt (600);
            }
            else if (r < 5)
            {
                // Someone else adds to the buffer within the epoch: its size tells the writer.
                const int t = random.nextInt (600);
                expected.addEvent (juce::MidiMessage::controllerEvent (2, 7, 1), t);
                actual.addEvent (juce::MidiMessage::controllerEvent (2, 7, 1), t);
            }
            else if (r < 7)
            {
                // The writer moves to another buffer and back.
                writer.addEvent (other, juce::MidiMessage::noteOff (3, 40), random.nextInt (600), epoch);
            }

            const int step = random.nextInt (100);
            if (step < 10)
                sample -= random.nextInt (200);
            else if (step < 60)
                sample += random.nextInt (3);

            const auto m = randomMessage (random);
            expected.addEvent (m.data(), (int) m.size(), sample);
            writer.addEvent (actual, m.data(), (int) m.size(), sample, epoch);

            ASSERT_EQ (bytesOf (actual), bytesOf (expected)) << "round " << round << ", event " << i;
        }
    }
}

TEST (MidiBufferWriter, InOrderEventsIntoReservedSpaceNeverAllocate)
{
    juce::MidiBuffer buffer;
    buffer.ensureSize (64 * 1024);
    KvMidiBufferWriter writer;
    const auto noteOn = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90);

    lurvex::test::AllocationCounter counter;

    for (int i = 0; i < 2000; ++i)
        writer.addEvent (buffer, noteOn, i / 3, 1);

    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (buffer.getNumEvents(), 2000);
    EXPECT_EQ (buffer.getLastEventTime(), 1999 / 3);
}

// Merging against adding the sources one after another with the framework's addEvents: ties
// between sources and within a source, events outside the range on both sides, a destination that
// already holds events, an open-ended range and an empty source.
TEST (MidiBufferWriter, MergeEqualsAddingEachSourceInTurn)
{
    juce::Random random (4242);

    for (int round = 0; round < 300; ++round)
    {
        const int numSources = 1 + random.nextInt (7);
        juce::MidiBuffer sources[7];

        for (int i = 0; i < numSources; ++i)
        {
            const int count = random.nextInt (5) == 0 ? 0 : random.nextInt (60);
            for (int e = 0; e < count; ++e)
            {
                const auto m = randomMessage (random);
                // Few distinct samples, so that ties are common.
                sources[i].addEvent (m.data(), (int) m.size(), random.nextInt (20) * 30 - 60);
            }
        }

        juce::MidiBuffer expected;
        addRandomEvents (random, expected, random.nextInt (3) == 0 ? random.nextInt (10) : 0);
        juce::MidiBuffer actual (expected);

        const int start = random.nextInt (100) - 30;
        const int length = random.nextInt (10) == 0 ? -1 : random.nextInt (600);

        for (int i = 0; i < numSources; ++i)
            expected.addEvents (sources[i], start, length, 0);

        KvMidiBufferWriter::mergeInto (actual, sources, numSources, start, length);

        ASSERT_EQ (bytesOf (actual), bytesOf (expected)) << "round " << round;
    }
}
