#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Adds events to a juce::MidiBuffer with exactly the result of MidiBuffer::addEvent (an event goes
// after every event at the same or an earlier sample), but in constant time while the events come
// in non-decreasing sample order: addEvent itself walks the buffer from its start on every call,
// which costs the audio thread a time quadratic in the events of a block.
//
// The writer remembers where the buffer's last event lies. It trusts that knowledge only for the
// same buffer, the same epoch (the caller's unit of work, such as one render call) and while the
// buffer still has the size the writer left it with; anything else makes it look the buffer over
// once. An event earlier than the last one falls back to addEvent.
class KvMidiBufferWriter
{
public:
    void addEvent (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int sampleNumber,
                   std::uint32_t epoch = 0);
    void addEvent (juce::MidiBuffer& buffer, const std::uint8_t* data, int maxBytes, int sampleNumber,
                   std::uint32_t epoch = 0);

    // Forget what is known about any buffer.
    void reset() noexcept { buffer = nullptr; }

    // Appends the events of the sources that lie in [startSample, startSample + numSamples) to the
    // destination, with the same result as calling destination.addEvents (source[i], startSample,
    // numSamples, 0) for each source in turn, in time linear in the events. The sources must be in
    // sample order, as MidiBuffer keeps them.
    static void mergeInto (juce::MidiBuffer& destination, const juce::MidiBuffer* sources, int numSources,
                           int startSample, int numSamples);

private:
    const juce::MidiBuffer* buffer = nullptr;
    std::uint32_t knownEpoch = 0;
    int knownSize = 0;
    int lastTime = 0; // the time of the buffer's last event; meaningless while knownSize is 0
};
