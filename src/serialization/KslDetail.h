#pragma once

// Internals shared by the writer, the reader and the element map. Not for record code.

#include "serialization/KslErrors.h"
#include "serialization/KslFormat.h"

#include <juce_core/juce_core.h>

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace ksl::SerializationV2Detail
{
// Value payloads are collected here before their header is written, so that the size is known.
// Inline room of 8 bytes serves SmallValue payloads and 64 bytes SizedValue payloads, so ordinary
// values never touch the heap. (A juce::OutputStream would allocate its new-line string.)
template <std::size_t InlineBytes>
using PayloadBuffer = boost::container::small_vector<std::uint8_t, InlineBytes>;

inline void putLittleEndian (std::uint8_t* dest, std::uint64_t value, int bytes) noexcept
{
    for (int i = 0; i < bytes; ++i)
        dest[i] = static_cast<std::uint8_t> (value >> (8 * i));
}

inline std::uint64_t getLittleEndian (const std::uint8_t* src, int bytes) noexcept
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t> (src[i]) << (8 * i);
    return value;
}

template <typename Buffer>
void appendLittleEndian (Buffer& buffer, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        buffer.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
}

template <typename Buffer, typename Integral>
void appendField (Buffer& buffer, Integral value)
{
    static_assert (std::is_integral_v<Integral>, "record fields are integers");
    using Unsigned = std::make_unsigned_t<Integral>;
    appendLittleEndian (buffer, static_cast<std::uint64_t> (static_cast<Unsigned> (value)), (int) sizeof (Integral));
}

// Width byte of a counted length: the smallest of 1, 2, 4 and 8 bytes that holds it.
constexpr int countedLengthWidth (std::uint64_t length) noexcept
{
    return length <= 0xffu ? 1 : length <= 0xffffu ? 2
        : length <= 0xffffffffu                    ? 4
                                                   : 8;
}

template <typename Buffer>
void appendCountedLength (Buffer& buffer, std::uint64_t length)
{
    const int width = countedLengthWidth (length);
    buffer.push_back (static_cast<std::uint8_t> (width));
    appendLittleEndian (buffer, length, width);
}

// Largest single read handed to a stream.
constexpr std::int64_t maxReadChunk = 0x70000000;

// Reads n bytes in calls of at most maxReadChunk until they have come or the stream delivers
// nothing. Returns the number of bytes read.
std::int64_t readChunked (juce::InputStream& in, void* dest, std::int64_t n);

// Appends n bytes from the stream to a resizable byte container. The container grows only as the
// bytes actually arrive, so a stated size larger than the input never allocates more than the
// input holds (plus one chunk). Returns false when the stream ends first.
template <typename Container>
bool readAppendBounded (juce::InputStream& in, std::int64_t n, Container& out)
{
    constexpr std::int64_t growStep = 1 << 20;
    const auto known = in.getTotalLength() >= 0 ? in.getTotalLength() - in.getPosition() : -1;
    if (known >= 0 && n > known)
        return false;

    while (n > 0)
    {
        const auto step = known >= 0 ? n : std::min (n, growStep);
        const auto oldSize = out.size();
        out.resize (oldSize + (std::size_t) step);
        const auto got = readChunked (in, out.data() + oldSize, step);
        if (got < step)
        {
            out.resize (oldSize + (std::size_t) std::max<std::int64_t> (got, 0));
            return false;
        }
        n -= step;
    }
    return true;
}

bool readIntoMemoryBlockBounded (juce::InputStream& in, std::int64_t n, juce::MemoryBlock& out);

// Where a reader's bytes come from. A plain memory stream is read straight from its memory, which
// spares the seek and read calls per entry header; any other stream is read through its calls.
struct ByteSource
{
    juce::InputStream* stream = nullptr;
    const std::uint8_t* memory = nullptr;
    std::int64_t memorySize = 0;

    static ByteSource of (juce::InputStream& in) noexcept;

    // Exactly n bytes from position pos into dest; false when fewer are there.
    bool readAt (std::int64_t pos, void* dest, std::int64_t n) const
    {
        if (memory != nullptr)
        {
            if (pos < 0 || n < 0 || pos > memorySize || n > memorySize - pos)
                return false;
            if (n > 0)
                std::memcpy (dest, memory + pos, (std::size_t) n);
            return true;
        }
        return stream->setPosition (pos) && readChunked (*stream, dest, n) == n;
    }
};

// An input stream over a byte range of another stream, so that a payload reader can never read
// past its own value or item.
class SubregionStream final : public juce::InputStream
{
public:
    SubregionStream (juce::InputStream& source, juce::int64 start, juce::int64 length) noexcept
        : source (source), start (start), length (length) {}

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    void skipNextBytes (juce::int64 numBytesToSkip) override;

private:
    juce::InputStream& source;
    juce::int64 start;
    juce::int64 length;
    juce::int64 position = 0;
};

// Integer readers over a value's payload, given its stored size and whether the field is
// variable-width ("compressed"). An empty result means the value could not be read (a width the
// writer never produces, or input that ends early); sizes larger than the field throw
// "wrong property size".
std::optional<std::uint64_t> readCountedLength (juce::InputStream& payload, std::uint64_t storedSize, bool compressed);
std::optional<std::uint32_t> readUnsigned32 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed);
std::optional<std::int32_t> readSigned32 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed);
std::optional<std::uint64_t> readUnsigned64 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed);
std::optional<std::uint32_t> readFixed4 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed);

// Decodes UTF-8 text up to the first zero byte; each byte that is not part of a well-formed
// sequence becomes U+FFFD, so damaged text never reaches the framework's decoder.
juce::String decodeUtf8Text (const std::uint8_t* bytes, std::size_t count);
} // namespace ksl::SerializationV2Detail
