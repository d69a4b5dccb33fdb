#pragma once

#include "model/core/KvSequencerBase.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lurvex::test
{
// A bare riff that drives the engine from a fake transport and captures every message it emits.
// With the default pair length of 1001 samples and swing 0.5 the steps start at
//   step: 0    1    2     3     4     5     6     7     8
//   at:   0    501  1001  1502  2002  2503  3003  3504  4004
// (odd steps start one sample after the x.5 boundary, so no sample falls exactly on a step edge).
class EngineTestRiff : public KvSequencerBase
{
public:
    struct Event
    {
        long long sample; // transport sample at which the message falls
        int blockOffset;
        unsigned char bytes[3];
    };

    explicit EngineTestRiff (std::uint8_t index = 0) : KvSequencerBase (index)
    {
        for (auto& b : blockActive)
            b = true;
        events.reserve (1 << 16);
    }

    // Fake transport and riff services.
    double transport = 0.0;     // sample position of the current block's first sample
    double pairLength = 1001.0; // samples per step pair
    bool playing = true;
    bool triggered = false;
    bool play = true; // shouldPlay
    int channel = 1;
    int transposition = 0;
    std::vector<int> stepsSeen;         // currentStep at every new-step hook call
    std::vector<bool> wrapsSeen;        // wrappedThisStep at every new-step hook call
    std::vector<bool> wrapFlagsSeen;    // wrapFlag at every new-step hook call
    std::vector<int> halfCountsSeen;    // halfPointCount at every new-step hook call
    std::vector<int> quarterCountsSeen; // quarterPointCount at every new-step hook call
    std::vector<Event> events;

    double getStepPairLength() const override { return pairLength; }
    double getPosition (std::uint32_t sampleIndex) const override { return transport + sampleIndex; }
    bool isPlaying() const override { return playing; }
    bool isTriggered() const override { return triggered; }
    bool shouldPlay() const override { return play; }
    int getMidiChannel() const override { return channel; }

    std::uint8_t transposePitch (std::uint8_t pitch) const override
    {
        const int p = pitch + transposition;
        return (std::uint8_t) (p < 0 ? 0 : (p > 127 ? 127 : p));
    }

    void onProcessMessagesNewStep() override
    {
        stepsSeen.push_back (currentStep);
        wrapsSeen.push_back (wrappedThisStep);
        wrapFlagsSeen.push_back (wrapFlag);
        halfCountsSeen.push_back (halfPointCount);
        quarterCountsSeen.push_back (quarterPointCount);
    }

    void emitMidi (const juce::MidiMessage& m, int sampleIndex, int blockOffset) override
    {
        Event e;
        e.sample = (long long) transport + sampleIndex;
        e.blockOffset = blockOffset;
        const auto* raw = m.getRawData();
        e.bytes[0] = raw[0];
        e.bytes[1] = m.getRawDataSize() > 1 ? raw[1] : 0;
        e.bytes[2] = m.getRawDataSize() > 2 ? raw[2] : 0;
        events.push_back (e);
    }

    // Samples to render so that exactly `count` steps begin (with the default pair length and swing).
    static int samplesForSteps (int count)
    {
        const int last = count - 1;
        return last / 2 * 1001 + (last % 2 == 1 ? 501 : 0) + 1;
    }

    // Renders numSamples from the current transport position in blocks, advancing the transport.
    void run (int numSamples, int blockSize = 512)
    {
        while (numSamples > 0)
        {
            const int n = numSamples < blockSize ? numSamples : blockSize;
            renderSequencerMidi ((std::uint32_t) n, 0);
            transport += n;
            numSamples -= n;
        }
    }

    // Moves the transport the way the processor does on a start or jump.
    void jumpTo (double samplePosition)
    {
        transport = samplePosition;
        resyncRequested = true;
        flushRequested = true;
        running = false;
    }

    void addNote (int start, int length, int pitch, bool continuation = false)
    {
        KvNote n;
        n.start = (std::uint16_t) start;
        n.length = (std::uint16_t) length;
        n.pitch = (std::uint8_t) pitch;
        n.continuation = continuation;
        notes.push_back (n);
    }

    void setMotion (KvMotion m)
    {
        motion = m;
        reversed = (m == KvMotion::Backwards);
        stepIncrement = (std::int8_t) (m == KvMotion::Backwards ? -1 : 1);
    }

    static std::string text (const Event& e)
    {
        char buf[48];
        std::snprintf (buf, sizeof (buf), "%lld %02X %02X %02X", e.sample, e.bytes[0], e.bytes[1], e.bytes[2]);
        return buf;
    }

    // Every message as "sample status data1 data2".
    std::vector<std::string> log() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            out.push_back (text (e));
        return out;
    }

    // Note-ons and note-offs only (no expression or pitch-bend messages).
    std::vector<std::string> noteLog() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if ((e.bytes[0] & 0xF0) == 0x80 || (e.bytes[0] & 0xF0) == 0x90)
                out.push_back (text (e));
        return out;
    }

    // Pitch-bend messages only, as "sample value".
    std::vector<std::string> bendLog() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if ((e.bytes[0] & 0xF0) == 0xE0)
                out.push_back (std::to_string (e.sample) + " " + std::to_string (e.bytes[1] | (e.bytes[2] << 7)));
        return out;
    }
};
} // namespace lurvex::test
