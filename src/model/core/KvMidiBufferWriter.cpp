#include "model/core/KvMidiBufferWriter.h"

#include <cstring>

namespace
{
constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

int eventTimeAt (const std::uint8_t* d) { return juce::readUnaligned<juce::int32> (d); }
int eventBytesAt (const std::uint8_t* d) { return juce::readUnaligned<juce::uint16> (d + sizeof (juce::int32)); }

// The length MidiBuffer stores for a message that starts with a status byte other than a system
// exclusive or meta event; 0 for the others, which take the framework's own path.
int plainMessageLength (const std::uint8_t* data, int maxBytes)
{
    if (maxBytes <= 0)
        return 0;

    const auto status = (unsigned int) data[0];

    if (status < 0x80 || status == 0xf0 || status == 0xf7 || status == 0xff)
        return 0;

    return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status));
}

void appendEvent (juce::MidiBuffer& buffer, const std::uint8_t* data, int numBytes, int sampleNumber)
{
    // The same growth call as addEvent makes when its insertion point is the end, so the storage
    // (and whether it allocates) is exactly the framework's.
    const int offset = buffer.data.size();
    buffer.data.insertMultiple (offset, 0, headerBytes + numBytes);

    auto* d = buffer.data.begin() + offset;
    juce::writeUnaligned<juce::int32> (d, sampleNumber);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (d + headerBytes, data, (std::size_t) numBytes);
}
} // namespace

void KvMidiBufferWriter::addEvent (juce::MidiBuffer& target, const juce::MidiMessage& message, int sampleNumber,
                                   std::uint32_t epoch)
{
    addEvent (target, message.getRawData(), message.getRawDataSize(), sampleNumber, epoch);
}

void KvMidiBufferWriter::addEvent (juce::MidiBuffer& target, const std::uint8_t* data, int maxBytes,
                                   int sampleNumber, std::uint32_t epoch)
{
    const int numBytes = plainMessageLength (data, maxBytes);

    if (numBytes <= 0)
    {
        target.addEvent (data, maxBytes, sampleNumber);
        reset();
        return;
    }

    if (buffer != &target || knownEpoch != epoch || knownSize != target.data.size())
    {
        buffer = &target;
        knownEpoch = epoch;
        knownSize = target.data.size();
        lastTime = knownSize > 0 ? target.getLastEventTime() : 0;
    }

    if (knownSize == 0 || sampleNumber >= lastTime)
    {
        appendEvent (target, data, numBytes, sampleNumber);
        lastTime = sampleNumber;
    }
    else
    {
        // Lands before the last event, which stays last.
        target.addEvent (data, maxBytes, sampleNumber);
    }

    knownSize = target.data.size();
}

void KvMidiBufferWriter::mergeInto (juce::MidiBuffer& destination, const juce::MidiBuffer* sources, int numSources,
                                    int startSample, int numSamples)
{
    constexpr int maxSources = 16;

    if (numSources > maxSources)
    {
        for (int i = 0; i < numSources; ++i)
            destination.addEvents (sources[i], startSample, numSamples, 0);

        return;
    }

    // Each source's next event and its end. addEvent puts an event after every event at its sample,
    // so adding the sources one after another orders by sample, then by source, then within a
    // source by its own order: one pass that always takes the earliest head, the lowest source on a
    // tie, gives the same.
    const std::uint8_t* next[maxSources];
    const std::uint8_t* end[maxSources];
    const bool bounded = numSamples >= 0;
    const auto endSample = (juce::int64) startSample + numSamples;

    for (int i = 0; i < numSources; ++i)
    {
        next[i] = sources[i].data.begin();
        end[i] = sources[i].data.end();

        while (next[i] < end[i] && eventTimeAt (next[i]) < startSample)
            next[i] += headerBytes + eventBytesAt (next[i]);
    }

    KvMidiBufferWriter writer;

    for (;;)
    {
        int chosen = -1;
        int chosenTime = 0;

        for (int i = 0; i < numSources; ++i)
        {
            if (next[i] >= end[i])
                continue;

            const int t = eventTimeAt (next[i]);

            if (bounded && t >= endSample)
            {
                next[i] = end[i];
                continue;
            }

            if (chosen < 0 || t < chosenTime)
            {
                chosen = i;
                chosenTime = t;
            }
        }

        if (chosen < 0)
            return;

        const auto* d = next[chosen];
        const int numBytes = eventBytesAt (d);
        writer.addEvent (destination, d + headerBytes, numBytes, chosenTime);
        next[chosen] += headerBytes + numBytes;
    }
}
