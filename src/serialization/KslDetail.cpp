/*
 * Reads raw bytes, little-endian integers and text from streams whose stated sizes may not match
 * their content. The integer readers check the stored size first and then share readUnsignedBytes,
 * which rests on readChunked. Failure takes two forms: an empty result for an unusable width or
 * input that ends early, and an exception for a size or compression flag that does not suit the
 * field. SubregionStream confines such reads to one byte range of a larger stream.
 */
#include "serialization/KslDetail.h"

#include <algorithm>
#include <typeinfo>

namespace ksl::SerializationV2Detail
{
std::int64_t readChunked (juce::InputStream& in, void* dest, std::int64_t n)
{
    auto* out = static_cast<char*> (dest);
    std::int64_t total = 0;
    while (total < n)
    {
        // The stream's read takes an int, so the minimum is taken in 64 bits before narrowing.
        const auto chunk = (int) std::min<std::int64_t> (n - total, maxReadChunk);
        const int got = in.read (out + total, chunk);
        // A short read is not the end; only 0 or a negative result stops the loop. Callers must
        // compare the total with n.
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

bool readIntoMemoryBlockBounded (juce::InputStream& in, std::int64_t n, juce::MemoryBlock& out)
{
    // MemoryBlock has no push-back growth of its own; go through a vector-like adapter.
    struct Adapter
    {
        juce::MemoryBlock& block;
        std::size_t size() const { return block.getSize(); }
        // The new space is not zeroed, because the read that follows fills it or the block is
        // shrunk again.
        void resize (std::size_t newSize) { block.setSize (newSize, false); }
        std::uint8_t* data() { return static_cast<std::uint8_t*> (block.getData()); }
    } adapter { out };
    return readAppendBounded (in, n, adapter);
}

// The result borrows the stream and its memory, so both must outlive it. Reads from memory neither
// use nor move the stream's position.
ByteSource ByteSource::of (juce::InputStream& in) noexcept
{
    ByteSource source;
    source.stream = &in;
    // Only the framework's own class: a subclass may read differently from what its memory holds.
    if (typeid (in) == typeid (juce::MemoryInputStream))
    {
        auto& memoryStream = static_cast<juce::MemoryInputStream&> (in);
        source.memory = static_cast<const std::uint8_t*> (memoryStream.getData());
        source.memorySize = (std::int64_t) memoryStream.getDataSize();
    }
    return source;
}

int SubregionStream::read (void* destBuffer, int maxBytesToRead)
{
    // setPosition takes any value; only positions inside the range ever read.
    const auto left = length - position;
    if (position < 0 || left <= 0 || maxBytesToRead <= 0)
        return 0;

    const auto wanted = (int) std::min<juce::int64> (left, maxBytesToRead);
    // Seeks on each read, because others may have moved the shared source. With start 100, length
    // 10 and position 7, a request for 8 bytes reads 3 bytes at 107.
    if (! source.setPosition (start + position))
        return 0;

    const int got = source.read (destBuffer, wanted);
    if (got > 0)
        position += got;
    // A negative result from the source is reported as 0, which readChunked takes as the end.
    return std::max (got, 0);
}

void SubregionStream::skipNextBytes (juce::int64 numBytesToSkip)
{
    // A negative count is ignored and does not move the position back.
    if (numBytesToSkip > 0)
        position = std::min (length, position + numBytesToSkip);
}

namespace
{
// The width must not exceed the 8 bytes of the buffer; the callers check it before they get here.
std::optional<std::uint64_t> readUnsignedBytes (juce::InputStream& in, int width)
{
    std::uint8_t bytes[8];
    if (readChunked (in, bytes, width) != width)
        return std::nullopt;
    return getLittleEndian (bytes, width);
}

bool isVariableWidth (std::uint64_t size, bool allowEight) noexcept
{
    return size == 1 || size == 2 || size == 4 || (allowEight && size == 8);
}
} // namespace

// The payload starts with a width byte, followed by the length in that many bytes: 02 2c 01 gives
// 300.
std::optional<std::uint64_t> readCountedLength (juce::InputStream& payload, std::uint64_t storedSize, bool compressed)
{
    if (! compressed)
        throw SerializationElementTypeError::compressedAsUncompressed();

    if (storedSize < 1)
        return std::nullopt;

    std::uint8_t width = 0;
    if (readChunked (payload, &width, 1) != 1 || ! isVariableWidth (width, true))
        return std::nullopt;

    // The width bytes themselves must lie inside the payload.
    if (storedSize - 1 < width)
        return std::nullopt;

    // A payload longer than 1 + width is accepted, and the stream is left on the first byte after
    // the length.
    return readUnsignedBytes (payload, width);
}

std::optional<std::uint32_t> readUnsigned32 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed)
{
    if (compressed)
    {
        // Must come before the width test: 8 bytes are a type error and throw, while 0 or 3 bytes
        // only give an empty result.
        if (storedSize > 4)
            throw SerializationElementTypeError::wrongPropertySize();
        if (! isVariableWidth (storedSize, false))
            return std::nullopt;
    }
    else if (storedSize != 4)
    {
        throw SerializationElementTypeError::wrongPropertySize();
    }

    const auto value = readUnsignedBytes (payload, (int) storedSize);
    if (! value)
        return std::nullopt;
    return static_cast<std::uint32_t> (*value);
}

std::optional<std::int32_t> readSigned32 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed)
{
    const auto raw = readUnsigned32 (payload, storedSize, compressed);
    if (! raw)
        return std::nullopt;

    // Here the size is 1, 2 or 4, since readUnsigned32 has let it through.
    const int bits = 8 * (int) storedSize;
    // Returned early because shifting a 32-bit 1 by 32 is undefined.
    if (bits == 32)
        return static_cast<std::int32_t> (*raw);

    const std::uint32_t signBit = 1u << (bits - 1);
    const std::uint32_t mask = (1u << bits) - 1u;
    const std::uint32_t value = *raw & mask;
    // Extends the sign: the single byte 0xfe gives 0x7e after the xor, and minus 0x80 that is -2.
    return static_cast<std::int32_t> ((value ^ signBit) - signBit);
}

std::optional<std::uint64_t> readUnsigned64 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed)
{
    if (! compressed)
        throw SerializationElementTypeError::compressedAsUncompressed();
    if (storedSize > 8)
        throw SerializationElementTypeError::wrongPropertySize();
    if (! isVariableWidth (storedSize, true))
        return std::nullopt;
    return readUnsignedBytes (payload, (int) storedSize);
}

// Refuses the compressed flag even when 4 bytes are stored; any size other than 4 throws in the
// call below.
std::optional<std::uint32_t> readFixed4 (juce::InputStream& payload, std::uint64_t storedSize, bool compressed)
{
    if (compressed)
        throw SerializationElementTypeError::uncompressedAsCompressed();
    return readUnsigned32 (payload, storedSize, false);
}

juce::String decodeUtf8Text (const std::uint8_t* bytes, std::size_t count)
{
    PayloadBuffer<64> clean;
    clean.reserve (count);

    auto appendReplacement = [&clean] {
        // These three bytes are U+FFFD in UTF-8.
        clean.push_back (0xef);
        clean.push_back (0xbf);
        clean.push_back (0xbd);
    };

    std::size_t i = 0;
    while (i < count && bytes[i] != 0)
    {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80)
        {
            clean.push_back (lead);
            ++i;
            continue;
        }

        // A stray continuation byte or a lead of 0xf8 and above matches no branch, so extra stays
        // 0 and the byte counts as invalid. The minimum is the smallest code point that needs this
        // many bytes.
        int extra = 0;
        std::uint32_t codePoint = 0, minimum = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
            minimum = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
            minimum = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07u;
            minimum = 0x10000;
        }

        // Every continuation byte must lie inside the text.
        bool valid = extra > 0 && (std::size_t) extra < count - i;
        for (int k = 1; valid && k <= extra; ++k)
        {
            const std::uint8_t next = bytes[i + (std::size_t) k];
            if ((next & 0xc0) != 0x80)
                valid = false;
            else
                codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        // Rejects overlong forms such as c0 80, values beyond Unicode's range, and UTF-16
        // surrogates.
        valid = valid && codePoint >= minimum && codePoint <= 0x10ffff && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);

        if (valid)
        {
            clean.insert (clean.end(), bytes + i, bytes + i + 1 + extra);
            i += 1 + (std::size_t) extra;
        }
        else
        {
            appendReplacement();
            // Steps over the lead byte only, so that what follows is looked at afresh: c3 41
            // becomes U+FFFD and then "A".
            ++i;
        }
    }

    if (clean.empty())
        return {};
    const auto* text = reinterpret_cast<const char*> (clean.data());
    // Both ends are passed because the buffer has no terminating zero.
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + clean.size()));
}
} // namespace ksl::SerializationV2Detail
