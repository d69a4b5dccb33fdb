#pragma once

#include "engine/KvMidiDevices.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// A MIDI output whose timed block sends never allocate or wait on the audio thread: each event of a
// block goes into a fixed-size single-producer queue, and a sender thread of the port's own hands it
// to the device when its time has come (within about a millisecond). The framework's own timed send
// allocates a list node per event, takes a lock that its sending thread also holds and wakes that
// thread with a system call.
//
// Only short messages (up to 3 bytes) are queued: that is all a riff produces. A full queue drops the
// event and counts it.
//
// Subclasses deliver messages to the device. Because deliver is called from the sender thread, a
// subclass must call stopBackgroundThread() in its own destructor, before its device goes away.
class KvQueuedMidiOutput : public KvMidiOutputPort, private juce::Thread
{
public:
    explicit KvQueuedMidiOutput (int queueCapacity = 4096);
    ~KvQueuedMidiOutput() override;

    void sendMessageNow (const juce::MidiMessage& message) override { deliver (message); }
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMillisecondCounter,
                              double samplesPerSecond) override;

    void startBackgroundThread() override;
    // Waits at most 5000 ms for the sender; events still queued are dropped.
    void stopBackgroundThread() override;

    int getNumPending() const noexcept { return fifo.getNumReady(); }
    int getNumDropped() const noexcept { return dropped.load(); }

protected:
    virtual void deliver (const juce::MidiMessage& message) = 0;

    // The millisecond counter the sender compares event times with; tests may replace it.
    virtual double now() const { return juce::Time::getMillisecondCounterHiRes(); }

private:
    struct Event
    {
        double time = 0.0;
        int size = 0;
        juce::uint8 bytes[3] = {};
    };

    void run() override;

    juce::AbstractFifo fifo;
    std::vector<Event> events;
    std::atomic<int> dropped { 0 };
};
