/*
 * Fakes MIDI outputs in memory, so a test can script which devices exist and read back what each
 * opened output was sent. The test fills a ScriptedDeviceState and gives it to ScriptedDevices;
 * each successful open appends a fresh PortLog to that state and returns a RecordingPort that
 * writes into it. State and logs are held by shared pointers, so the test can change the device
 * lists or inspect a log at any time. Nothing here locks, so calls from different threads must be
 * ordered by the caller.
 */
#pragma once

#include "engine/KvMidiDevices.h"

#include <functional>
#include <memory>
#include <vector>

namespace lurvex::test
{
// What one opened output received. Shared with the test, so it outlives the port.
struct PortLog
{
    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };

    struct Block
    {
        std::vector<Event> events;
        double startMs = 0.0;
        double samplesPerSecond = 0.0;
    };

    juce::String identifier;
    // One immediate message followed by a block of two gives one entry here, one in blocks and
    // three in all.
    std::vector<juce::MidiMessage> sentNow;
    std::vector<Block> blocks;
    bool started = false;
    bool stopped = false;
    bool destroyed = false;
    // Every message in arrival order, immediate ones and block events alike.
    std::vector<juce::MidiMessage> all;

    // Called when the port's background thread is stopped (before the log is marked stopped).
    std::function<void()> onStop;
};

class RecordingPort : public KvMidiOutputPort
{
public:
    explicit RecordingPort (std::shared_ptr<PortLog> l) : log (std::move (l)) {}
    ~RecordingPort() override { log->destroyed = true; }

    void sendMessageNow (const juce::MidiMessage& m) override
    {
        log->sentNow.push_back (m);
        log->all.push_back (m);
    }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double rate) override
    {
        PortLog::Block block;
        block.startMs = startMs;
        block.samplesPerSecond = rate;

        for (const auto md : buffer)
        {
            // getMessage() returns a message by value, so the log stays valid once the caller
            // reuses the buffer.
            block.events.push_back ({ md.samplePosition, md.getMessage() });
            log->all.push_back (md.getMessage());
        }

        log->blocks.push_back (std::move (block));
    }

    void startBackgroundThread() override { log->started = true; }

    void stopBackgroundThread() override
    {
        // A callback that reads the log here still sees stopped as false.
        if (log->onStop)
            log->onStop();
        log->stopped = true;
    }

private:
    std::shared_ptr<PortLog> log;
};

// A device list the test writes, and outputs that record what they receive.
struct ScriptedDeviceState
{
    juce::Array<KvMidiDeviceInfo> inputs;
    juce::Array<KvMidiDeviceInfo> outputs;
    juce::StringArray failingIdentifiers; // these cannot be opened
    std::vector<std::shared_ptr<PortLog>> opened;
    std::function<void()> onOpen; // runs inside every open

    std::shared_ptr<PortLog> lastOpened() const { return opened.empty() ? nullptr : opened.back(); }
};

class ScriptedDevices : public KvMidiDeviceAccess
{
public:
    explicit ScriptedDevices (std::shared_ptr<ScriptedDeviceState> s) : state (std::move (s)) {}

    juce::Array<KvMidiDeviceInfo> getAvailableInputDevices() override { return state->inputs; }
    juce::Array<KvMidiDeviceInfo> getAvailableOutputDevices() override { return state->outputs; }

    std::unique_ptr<KvMidiOutputPort> openOutputDevice (const KvMidiDeviceInfo& device) override
    {
        // Runs before the failure check, so it is called for failing opens too and can still
        // change which identifiers fail.
        if (state->onOpen)
            state->onOpen();

        // A refused open adds no log, so lastOpened() keeps returning the previous one, or null if
        // there was none.
        if (state->failingIdentifiers.contains (device.identifier))
            return nullptr;

        auto log = std::make_shared<PortLog>();
        log->identifier = device.identifier;
        state->opened.push_back (log);
        return std::make_unique<RecordingPort> (log);
    }

private:
    std::shared_ptr<ScriptedDeviceState> state;
};

// "A" becomes the pair "A" and "id-A"; repeated names give identical entries, identifier included.
inline juce::Array<KvMidiDeviceInfo> makeDevices (std::initializer_list<const char*> names)
{
    juce::Array<KvMidiDeviceInfo> result;

    for (auto* n : names)
        result.add ({ juce::String (n), juce::String ("id-") + n });

    return result;
}
} // namespace lurvex::test
