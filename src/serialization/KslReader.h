#pragma once

// Reads a "kvst" tagged stream without building a tree: every read seeks to the start of the
// current element's payload and walks its entries until the wanted id, stepping over the others
// by their stated sizes. Every stated size is checked against the bytes left in its container,
// so damaged or hostile input ends in a ksl::SerializationError or a missing entry, never in a
// read outside the input or an allocation larger than the input.

#include "serialization/KslDetail.h"
#include "serialization/KslErrors.h"
#include "serialization/KslFormat.h"

#include <juce_core/juce_core.h>

#include <boost/container/small_vector.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace ksl
{
struct EntryInfo
{
    std::uint32_t id = 0;
    EntryType type = EntryType::Element;
    // Number of payload bytes after the header (element payload, value size or list total).
    std::uint64_t payloadSize = 0;
    std::uint8_t checkByte = 0; // elements only
    std::uint8_t kind = 0;      // values only (ksl::ValueKind)
    std::int64_t payloadPosition = 0;
};

// One item of a list, handed to a readList callback. Valid only during the callback.
class ListItem
{
public:
    // Each read uses the path's last id (an empty path throws "wrong element id") and returns
    // the default when the item holds no such entry.
    std::uint8_t readItemUInt8 (const ElementPath& path, std::uint8_t defaultValue) const;
    std::uint16_t readItemUInt16 (const ElementPath& path, std::uint16_t defaultValue) const;
    bool readItemBool (const ElementPath& path, bool defaultValue) const;
    juce::MemoryBlock readItemBytes (const ElementPath& path, const juce::MemoryBlock& defaultValue) const;

    // A raw byte entry of at least count bytes: its first count bytes go to dest. Returns whether
    // it read; dest is untouched otherwise.
    bool readItemByteArray (const ElementPath& path, std::uint8_t* dest, std::size_t count) const;
    template <std::size_t N>
    bool readItemByteArray (const ElementPath& path, std::array<std::uint8_t, N>& dest) const
    {
        return readItemByteArray (path, dest.data(), N);
    }

    std::size_t getNumEntries() const noexcept { return index.size(); }
    std::uint32_t getEntryId (std::size_t i) const noexcept { return index[i].id; }

private:
    friend class Reader;

    struct IndexRecord
    {
        std::uint8_t kind;
        std::uint32_t size;
        std::int64_t position;
        std::uint32_t id;
    };

    explicit ListItem (const SerializationV2Detail::ByteSource& in) noexcept : stream (in.stream), source (in) {}
    const IndexRecord* find (const ElementPath& path) const;
    bool readPayload (const IndexRecord& record, std::uint8_t* dest, std::size_t count) const;

    juce::InputStream* stream;
    SerializationV2Detail::ByteSource source;
    boost::container::small_vector<IndexRecord, 32> index;
    bool sorted = false;
};

class Reader
{
public:
    // Reads and checks the stream head; throws SerializationFormatError on any mismatch.
    explicit Reader (juce::InputStream& input);

    std::optional<EntryInfo> findEntry (std::uint32_t id) const;

    // Steps over the current element's entries in stored order until the visitor returns true.
    void forEachEntry (const std::function<bool (const EntryInfo&)>& visitor) const;

    Reader openElement (const ElementPath& path) const;
    Reader openElementAtDepth (const ElementPath& path, int depth) const;
    bool hasElement (const ElementPath& path) const;
    bool hasProperty (const ElementPath& path) const;

    // Optional reads: the stored value, or the current value when the entry is missing or of
    // another type or kind. A value stored wider than its field throws "wrong property size".
    bool readBoolProperty (std::uint32_t id, bool current) const;
    std::uint8_t readEnumProperty (std::uint32_t id, std::uint8_t current) const;
    std::uint8_t readUInt8 (std::uint32_t id, std::uint8_t current) const;
    std::int32_t readIntProperty (std::uint32_t id, std::int32_t current) const;
    std::uint16_t readSmallUInt16 (std::uint32_t id, std::uint16_t current) const;
    std::uint32_t readSmallUInt32 (std::uint32_t id, std::uint32_t current) const;
    juce::String readString (std::uint32_t id, const juce::String& current) const;
    juce::String readStringAtPath (const ElementPath& path, const juce::String& current) const;
    double readDouble (std::uint32_t id, double current) const;
    std::uint16_t readUInt16 (std::uint32_t id, std::uint16_t current) const;
    juce::Range<int> readIntPair (std::uint32_t id, juce::Range<int> current) const;
    std::pair<std::int32_t, std::int32_t> readPairInt32 (std::uint32_t id, std::pair<std::int32_t, std::int32_t> current) const;
    std::pair<std::uint8_t, std::uint8_t> readBytePair (std::uint32_t id, std::pair<std::uint8_t, std::uint8_t> current) const;

    // Exactly count bytes of a Bytes value into dest; returns whether it read. A stored value
    // shorter than count is not read.
    bool readBytes (std::uint32_t id, std::uint8_t* dest, std::size_t count) const;
    template <std::size_t N>
    bool readBytes (std::uint32_t id, std::array<std::uint8_t, N>& dest) const
    {
        return readBytes (id, dest.data(), N);
    }
    template <std::size_t N>
    bool readBytes (std::uint32_t id, std::uint8_t (&dest)[N]) const
    {
        return readBytes (id, dest, N);
    }

    // Up to capacity stored bytes over the start of dest; returns whether it read.
    bool readByteArray (std::uint32_t id, std::uint8_t* dest, std::size_t capacity) const;
    template <std::size_t N>
    bool readByteArray (std::uint32_t id, std::array<std::uint8_t, N>& dest) const
    {
        return readByteArray (id, dest.data(), N);
    }
    template <std::size_t N>
    bool readByteArray (std::uint32_t id, std::uint8_t (&dest)[N]) const
    {
        return readByteArray (id, dest, N);
    }

    // Required collections: a missing entry throws "element not found", one of another type
    // "element type error".
    void readList (std::uint32_t id, const std::function<void (ListItem&)>& callback) const;

    // Calls callback (index, record) per record; Record is a tuple-like value of integers that
    // the writer wrote field by field. A trailing partial record is not delivered.
    template <typename Record = std::array<std::uint8_t, 3>, typename Callback>
    void readTupleArray (std::uint32_t id, Callback&& callback) const
    {
        const auto range = requireEntry (id, EntryType::TupleArray);
        constexpr auto recordSize = recordByteSize<Record> (std::make_index_sequence<std::tuple_size_v<Record>>());
        static_assert (recordSize > 0 && recordSize <= 64);

        SerializationV2Detail::SubregionStream records (*stream, range.payloadPosition, (std::int64_t) range.payloadSize);
        std::size_t index = 0;
        while (records.getPosition() < records.getTotalLength())
        {
            std::uint8_t bytes[recordSize];
            if (SerializationV2Detail::readChunked (records, bytes, (std::int64_t) recordSize) != (std::int64_t) recordSize)
                break;

            Record record {};
            std::size_t offset = 0;
            std::apply ([&] (auto&... field) { (decodeField (bytes, offset, field), ...); }, record);
            callback (index++, static_cast<const Record&> (record));
        }
    }

private:
    struct EntryIndex;

    Reader (const Reader& parent, std::int64_t payloadStart, std::int64_t payloadSize) noexcept
        : stream (parent.stream), source (parent.source), start (payloadStart), size (payloadSize) {}

    EntryInfo requireEntry (std::uint32_t id, EntryType type) const;
    std::optional<EntryInfo> findValue (std::uint32_t id, EntryType type, ValueKind kind) const;
    bool readPayload (const EntryInfo& entry, std::uint8_t* dest, std::size_t count) const;
    // The size bytes of a value of that kind into dest; false when it is missing, stored shorter
    // or cannot be read. A value stored wider throws "wrong property size".
    bool readFixedValue (std::uint32_t id, EntryType type, ValueKind kind, std::uint8_t* dest, std::size_t size) const;

    template <typename Record, std::size_t... I>
    static constexpr std::size_t recordByteSize (std::index_sequence<I...>)
    {
        return (sizeof (std::tuple_element_t<I, Record>) + ... + 0);
    }

    template <typename Field>
    static void decodeField (const std::uint8_t* bytes, std::size_t& offset, Field& field)
    {
        field = static_cast<Field> (SerializationV2Detail::getLittleEndian (bytes + offset, (int) sizeof (Field)));
        offset += sizeof (Field);
    }

    const EntryIndex* entryIndex() const;

    juce::InputStream* stream;
    SerializationV2Detail::ByteSource source;
    std::int64_t start;
    std::int64_t size;
    // Built at the second lookup in an element held in memory: from then on a lookup costs a
    // search instead of a walk over the entries before it. Shared by copies of this reader.
    mutable std::shared_ptr<const EntryIndex> index;
    mutable int lookups = 0;
};
} // namespace ksl
