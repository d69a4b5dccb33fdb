/*
 * Loads a root element into memory as a flat list of its direct entries, lets a Bytes value be
 * replaced, and writes the element out again. The constructor walks the entry headers while
 * counting down the bytes left in the root, and throws a format error at the first mismatch.
 * Nested elements are kept as raw payload and not descended into. Entries keep their reading
 * order, and indexById maps an id to its position in that list. Before writing, computeSize brings
 * the root's size and check byte into line with the current payloads.
 */
#include "serialization/KslElementMap.h"

#include <cstring>

namespace ksl
{
using namespace SerializationV2Detail;

namespace
{
void readExactly (juce::InputStream& in, std::uint8_t* dest, int count)
{
    if (readChunked (in, dest, count) != count)
        throw SerializationFormatError();
}

template <typename Container>
void readPayloadBytes (juce::InputStream& in, std::uint64_t size, Container& out)
{
    if (! readAppendBounded (in, (std::int64_t) size, out))
        throw SerializationFormatError();
}

void readPayloadBytes (juce::InputStream& in, std::uint64_t size, juce::MemoryBlock& out)
{
    if (! readIntoMemoryBlockBounded (in, (std::int64_t) size, out))
        throw SerializationFormatError();
}
} // namespace

// Writes nothing to the output; it is kept by reference and must outlive the map. The input is
// used only during construction.
ElementMap::ElementMap (juce::InputStream& input, juce::OutputStream& out)
    : output (out)
{
    std::uint8_t head[streamHeadSize];
    readExactly (input, head, streamHeadSize);

    // The id is at offset 4, the type at 8, the size at 9 to 16 and the check byte at 17, computed
    // over the 13 bytes from offset 4.
    if (std::memcmp (head, streamMagic.data(), streamMagic.size()) != 0
        || head[8] != static_cast<std::uint8_t> (EntryType::Element)
        || checkByte (head + 4, 13) != head[17])
        throw SerializationFormatError();

    rootId = static_cast<std::uint32_t> (getLittleEndian (head + 4, 4));
    rootType = head[8];
    rootPayloadSize = getLittleEndian (head + 9, 8);
    rootCheckByte = head[17];

    // A negative total means the stream does not know its length, so a shortage then shows only
    // when a read fails. The max keeps a negative remainder from turning into a huge unsigned
    // number.
    const auto total = input.getTotalLength();
    if (total >= 0 && rootPayloadSize > static_cast<std::uint64_t> (std::max<std::int64_t> (0, total - input.getPosition())))
        throw SerializationFormatError();

    // Bytes of the root payload not yet accounted for. Being unsigned it would wrap, so each
    // subtraction below comes after a test.
    std::uint64_t left = rootPayloadSize;
    while (left > 0)
    {
        // An id and a type byte take 5 bytes, so a shorter remainder cannot begin an entry.
        if (left < 5)
            throw SerializationFormatError();

        std::uint8_t header[14];
        // The type has to be read first because it decides how long the rest of the header is.
        readExactly (input, header, 5);
        if (! isKnownEntryType (header[4]))
            throw SerializationFormatError();

        Entry entry;
        entry.id = static_cast<std::uint32_t> (getLittleEndian (header, 4));
        entry.type = static_cast<EntryType> (header[4]);

        const int headerSize = entryHeaderSize (entry.type);
        if (left < (std::uint64_t) headerSize)
            throw SerializationFormatError();
        readExactly (input, header + 5, headerSize - 5);
        left -= (std::uint64_t) headerSize;

        std::uint64_t payloadLength = 0;
        switch (entry.type)
        {
            case EntryType::Element:
                entry.sizeField = payloadLength = getLittleEndian (header + 5, 8);
                entry.checkByte = header[13];
                if (checkByte (header, 13) != entry.checkByte)
                    throw SerializationFormatError();
                break;
            case EntryType::SmallValue:
                entry.sizeField = payloadLength = header[5];
                entry.kind = header[6];
                break;
            case EntryType::SizedValue:
                entry.sizeField = payloadLength = getLittleEndian (header + 5, 4);
                entry.kind = header[9];
                break;
            case EntryType::List:
            case EntryType::TupleArray:
            case EntryType::Opaque:
                entry.sizeField = payloadLength = getLittleEndian (header + 5, 8);
                break;
        }

        // Keeps an entry from reaching past the root's end. With 20 bytes left, a SmallValue
        // header of 7 leaves room for a payload of 13 at most.
        if (payloadLength > left)
            throw SerializationFormatError();
        left -= payloadLength;

        // Chooses the container by type before the bytes are read. The replaceBytes method relies
        // on a SizedValue being held in the 64-byte buffer.
        switch (entry.type)
        {
            case EntryType::SmallValue: entry.payload.emplace<PayloadBuffer<8>>(); break;
            case EntryType::SizedValue: entry.payload.emplace<PayloadBuffer<64>>(); break;
            case EntryType::TupleArray: entry.payload.emplace<std::vector<std::uint8_t>>(); break;
            default: break; // the memory block
        }
        // Read for a repeated id too, since the input must move past the payload to reach the next
        // header.
        std::visit ([&] (auto& bytes) { readPayloadBytes (input, payloadLength, bytes); }, entry.payload);

        // The first of several entries with one id wins, as it does for readers.
        if (indexById.find (entry.id) == indexById.end())
        {
            // The current count is the position the entry gets from the push_back below. A
            // repeated entry is dropped, so it is missing from the written stream as well.
            indexById.emplace (entry.id, entries.size());
            entries.push_back (std::move (entry));
        }
    }
}

// Changes only the map, and only an existing Bytes value; the output sees the new bytes at the
// next writeTo.
void ElementMap::replaceBytes (std::uint32_t id, const std::array<std::uint8_t, 3>& bytes)
{
    const auto found = indexById.find (id);
    if (found == indexById.end())
        throw SerializationElementNotFoundError();

    auto& entry = entries[found->second];
    if (entry.type != EntryType::SizedValue || entry.kind != static_cast<std::uint8_t> (ValueKind::Bytes))
        throw SerializationElementTypeError();

    auto& payload = std::get<PayloadBuffer<64>> (entry.payload);
    payload.assign (bytes.begin(), bytes.end());
    // Must follow the payload, because writeTo puts this field in the header while computeSize
    // measures the payload itself. Replacing 10 bytes shrinks the entry from 20 to 13 with its
    // header of 10.
    entry.sizeField = payload.size();
}

std::size_t ElementMap::payloadSize (const Payload& payload) noexcept
{
    return std::visit ([] (const auto& bytes) -> std::size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype (bytes)>, juce::MemoryBlock>)
            return bytes.getSize();
        else
            return bytes.size();
    },
                       payload);
}

// The pointer may be null for an empty payload and is valid only until the payload changes.
const void* ElementMap::payloadData (const Payload& payload) noexcept
{
    return std::visit ([] (const auto& bytes) -> const void* {
        if constexpr (std::is_same_v<std::decay_t<decltype (bytes)>, juce::MemoryBlock>)
            return bytes.getData();
        else
            return bytes.data();
    },
                       payload);
}

// Also stores the root's new size and check byte. One SmallValue of 4 bytes counts 7 + 4 = 11, and
// the result is 25 with the root header of 14; the stream magic is not included.
std::uint64_t ElementMap::computeSize()
{
    std::uint64_t sum = 0;
    for (const auto& entry : entries)
        sum += (std::uint64_t) entryHeaderSize (entry.type) + payloadSize (entry.payload);

    rootPayloadSize = sum;
    // Depends on the size, so it has to be computed after it.
    rootCheckByte = checkByte (rootId, rootType, rootPayloadSize);
    return rootPayloadSize + 14;
}

// Starts with the root's id and does not write the stream magic.
void ElementMap::writeTo (juce::OutputStream& out)
{
    // Sizes always match what is written, whether or not the caller measured first.
    computeSize();

    auto write = [&out] (const void* data, std::size_t size) {
        // Empty payloads are skipped. A failed write throws and leaves the part already written in
        // the stream.
        if (size > 0 && ! out.write (data, size))
            throw SerializationError ("output stream write failed");
    };

    std::uint8_t header[14];
    putLittleEndian (header, rootId, 4);
    header[4] = rootType;
    putLittleEndian (header + 5, rootPayloadSize, 8);
    header[13] = rootCheckByte;
    write (header, 14);

    for (const auto& entry : entries)
    {
        putLittleEndian (header, entry.id, 4);
        header[4] = static_cast<std::uint8_t> (entry.type);
        switch (entry.type)
        {
            case EntryType::Element:
                putLittleEndian (header + 5, entry.sizeField, 8);
                // The check byte that was read still holds, because replaceBytes never changes an
                // element's id, type or size.
                header[13] = entry.checkByte;
                break;
            case EntryType::SmallValue:
                header[5] = static_cast<std::uint8_t> (entry.sizeField);
                header[6] = entry.kind;
                break;
            case EntryType::SizedValue:
                putLittleEndian (header + 5, entry.sizeField, 4);
                header[9] = entry.kind;
                break;
            case EntryType::List:
            case EntryType::TupleArray:
            case EntryType::Opaque:
                putLittleEndian (header + 5, entry.sizeField, 8);
                break;
        }
        // The buffer is reused for all entries; writing just this type's header length keeps
        // leftovers of a longer header out.
        write (header, (std::size_t) entryHeaderSize (entry.type));
        write (payloadData (entry.payload), payloadSize (entry.payload));
    }
}
} // namespace ksl
