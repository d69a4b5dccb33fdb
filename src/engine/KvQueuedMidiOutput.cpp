/*
 * Carries timed MIDI events from the thread that sends a block to a sender thread, through a ring
 * of preallocated slots. The sending side turns sample positions into millisecond times; the
 * sender looks only at the oldest event, waits until it is due and delivers it. Events therefore
 * leave in the order they were queued, even if a later one carries an earlier time.
 */
#include "engine/KvQueuedMidiOutput.h"

#include <cmath>

namespace
{
constexpr int pollIntervalMs = 1;
} // namespace

KvQueuedMidiOutput::KvQueuedMidiOutput (int queueCapacity)
    : juce::Thread ("Lurvex MIDI output"),
      fifo (queueCapacity),
      events ((std::size_t) queueCapacity)
{
}

KvQueuedMidiOutput::~KvQueuedMidiOutput()
{
    // A subclass that forgot to stop the sender leaves it calling a half-destroyed object.
    jassert (! isThreadRunning());
    stopThread (5000);
}

void KvQueuedMidiOutput::sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMillisecondCounter,
                                              double samplesPerSecond)
{
    // Written as a negation so that a rate that is not a number is refused as well.
    if (buffer.isEmpty() || ! (samplesPerSecond > 0.0))
        return;

    const double millisecondsPerSample = 1000.0 / samplesPerSecond;

    for (const auto metadata : buffer)
    {
        if (metadata.numBytes <= 0 || metadata.numBytes > 3)
            continue;

        // The slot is published when this scope ends with the loop pass, after the event is filled
        // in, so the sender cannot see a half-written one.
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.fetch_add (1);
            continue;
        }

        auto& e = events[(std::size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        e.time = startMillisecondCounter + millisecondsPerSample * metadata.samplePosition;
        e.size = metadata.numBytes;

        for (int i = 0; i < metadata.numBytes; ++i)
            e.bytes[i] = metadata.data[i];
    }

    // No wake-up call: signalling the sender would be a system call on the audio thread. The
    // sender looks at the queue at least every millisecond instead.
}

void KvQueuedMidiOutput::startBackgroundThread()
{
    startThread();
}

void KvQueuedMidiOutput::stopBackgroundThread()
{
    stopThread (5000);
    fifo.reset();
}

void KvQueuedMidiOutput::run()
{
    while (! threadShouldExit())
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
        {
            wait (pollIntervalMs);
            continue;
        }

        const auto& e = events[(std::size_t) (size1 > 0 ? start1 : start2)];
        const double due = e.time - now();

        if (due >= 1.0)
        {
            // Rounded down: with 3.7 ms left it waits 3, then looks again. Under 1 ms the event
            // goes out at once, slightly early.
            wait ((int) std::floor (due));
            continue;
        }

        // Copied first, because finishedRead gives the slot back to the writer, which may
        // overwrite it during delivery.
        const juce::MidiMessage message (e.bytes, e.size, e.time);
        fifo.finishedRead (1);
        deliver (message);
    }
}
