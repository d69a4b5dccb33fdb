#include "model/riff/KvMidiFileCheck.h"

#include <cstdint>

namespace
{
std::uint32_t bigEndian32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3];
}

std::uint32_t bigEndian16 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] << 8 | p[1];
}

constexpr std::uint32_t chunkId (const char (&id)[5])
{
    return (std::uint32_t) (std::uint8_t) id[0] << 24 | (std::uint32_t) (std::uint8_t) id[1] << 16
        | (std::uint32_t) (std::uint8_t) id[2] << 8 | (std::uint8_t) id[3];
}

// Where the first chunk after the header starts, found as the framework's reader finds it ("MThd"
// at the start, or among the first words of a RIFF wrapper, and exactly six bytes of header
// data), with the number of chunks it then reads; nullptr when the reader refuses the header.
const std::uint8_t* findFirstChunk (const std::uint8_t* p, const std::uint8_t* end, int& chunks)
{
    auto remaining = [&] { return (std::size_t) (end - p); };

    if (remaining() < 4)
        return nullptr;

    auto word = bigEndian32 (p);
    p += 4;

    if (word != chunkId ("MThd"))
    {
        if (word != chunkId ("RIFF"))
            return nullptr;

        bool found = false;

        for (int i = 0; i < 8 && ! found; ++i)
        {
            if (remaining() < 4)
                return nullptr;

            found = bigEndian32 (p) == chunkId ("MThd");
            p += 4;
        }

        if (! found)
            return nullptr;
    }

    if (remaining() < 10 || bigEndian32 (p) > remaining() - 4)
        return nullptr;

    const auto format = bigEndian16 (p + 4);
    const auto tracks = bigEndian16 (p + 6);

    if (format > 2 || (format == 0 && tracks != 1))
        return nullptr;

    chunks = (int) (std::int16_t) tracks; // the reader takes the count as a signed 16-bit number
    return p + 10;
}

enum class Number
{
    ok,
    pastEnd,
    tooLong
};

// A variable-length number of at most four bytes, as the file format allows.
Number readNumber (const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& value)
{
    value = 0;

    for (int i = 0; i < 4; ++i)
    {
        if (p == end)
            return Number::pastEnd;

        const auto byte = *p++;
        value = (value << 7) | (byte & 0x7fu);

        if ((byte & 0x80) == 0)
            return Number::ok;
    }

    return Number::tooLong;
}

// Why the events of one track chunk cannot be read, or nothing.
juce::String findTrackDamage (const std::uint8_t* p, const std::uint8_t* end)
{
    const juce::String pastEnd = "has an event that runs past the end of the track";
    const juce::String tooLong = "has a time or length longer than four bytes";

    // Running status is carried over meta and system-exclusive events, as the reader does.
    std::uint8_t runningStatus = 0;

    while (p < end)
    {
        std::uint32_t number = 0;

        if (const auto read = readNumber (p, end, number); read != Number::ok)
            return read == Number::pastEnd ? pastEnd : tooLong;

        if (p == end)
            return pastEnd;

        std::uint8_t status = *p;

        if (status < 0x80)
        {
            if (runningStatus == 0)
                return "has a data byte where a status byte must stand";

            status = runningStatus;
        }
        else
        {
            ++p;
        }

        if (status == 0xff || status == 0xf0 || status == 0xf7)
        {
            // Meta event (type byte, length, data) or system-exclusive data (length, data).
            if (status == 0xff)
            {
                if (p == end)
                    return pastEnd;

                ++p;
            }

            if (const auto read = readNumber (p, end, number); read != Number::ok)
                return read == Number::pastEnd ? pastEnd : tooLong;

            if (number > (std::size_t) (end - p))
                return pastEnd;

            p += number;
            continue;
        }

        // Channel messages, and the system messages that have no place in a file but which the
        // reader takes with their usual lengths.
        const int dataBytes = status < 0xf0 ? ((status & 0xe0) == 0xc0 ? 1 : 2)
                                            : (status == 0xf2 ? 2 : (status == 0xf1 || status == 0xf3) ? 1
                                                                                                       : 0);

        if (dataBytes > end - p)
            return pastEnd;

        for (int i = 0; i < dataBytes; ++i)
            if (p[i] >= 0x80)
                return "has a status byte where a data byte must stand";

        p += dataBytes;

        if (status < 0xf0)
            runningStatus = status;
    }

    return {};
}
} // namespace

juce::String findMidiFileDamage (const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*> (data);
    const auto* end = p + size;
    int chunks = 0;

    if (data == nullptr || (p = findFirstChunk (p, end, chunks)) == nullptr)
        return {};

    for (int chunk = 1; chunk <= chunks; ++chunk)
    {
        const auto name = "track " + juce::String (chunk) + " ";

        if (end - p < 8 || bigEndian32 (p + 4) > (std::size_t) (end - p) - 8)
            return name + "runs past the end of the file";

        const auto id = bigEndian32 (p);
        const auto length = bigEndian32 (p + 4);
        p += 8;

        if (id == chunkId ("MTrk"))
            if (const auto damage = findTrackDamage (p, p + length); damage.isNotEmpty())
                return name + damage;

        p += length;
    }

    return {};
}
