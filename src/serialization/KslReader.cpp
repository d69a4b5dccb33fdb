/*
 * Decodes typed values from a tagged stream on demand, keeping only positions and sizes until a
 * payload is asked for. A Reader covers one element's payload; the typed reads go through
 * findEntry, which either walks the entry headers or searches an index built on the second lookup,
 * and then fetch the payload bytes. Opening a nested element gives another Reader over a smaller
 * range of the same input. An absent value generally leaves the caller's current value standing,
 * while a size that cannot be right for the wanted type throws. Lists work differently: each item
 * gets its own small index, which a callback queries through ListItem.
 */
#include "serialization/KslReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ksl
{
using namespace SerializationV2Detail;

namespace
{
// Four id bytes and the type byte, the part that every header shares and that must be read before
// the header's full length is known.
constexpr int entryIdAndTypeSize = 5;

enum class EntryRead
{
    entry,
    end,
    unknownType
};

// The entry whose header starts at pos, in the payload that ends at end. The walk ends at an
// entry whose header or payload does not fit in the bytes left in the payload, as it does where
// the input ends: such an entry is never reported. An unknown type byte cannot be stepped over.
EntryRead readEntryAt (const ByteSource& in, std::int64_t pos, std::int64_t end, EntryInfo& entry)
{
    // The remaining length is compared as a difference, so no sum of a position and a size from
    // the input can overflow.
    if (end - pos < entryIdAndTypeSize)
        return EntryRead::end;

    // Sized for the longest header, that of an element; the shorter ones fill only the front.
    std::uint8_t head[14];
    if (! in.readAt (pos, head, entryIdAndTypeSize))
        return EntryRead::end;

    const auto typeByte = head[4];
    if (! isKnownEntryType (typeByte))
        return EntryRead::unknownType;

    entry = {};
    entry.id = static_cast<std::uint32_t> (getLittleEndian (head, 4));
    entry.type = static_cast<EntryType> (typeByte);

    // The type decides how much header is still to come. For a SmallValue at position 100 it is 7
    // - 5 = 2 bytes, which puts the payload at 107.
    const int rest = entryHeaderSize (entry.type) - entryIdAndTypeSize;
    if (end - pos - entryIdAndTypeSize < rest || ! in.readAt (pos + entryIdAndTypeSize, head + entryIdAndTypeSize, rest))
        return EntryRead::end;

    switch (entry.type)
    {
        case EntryType::Element:
            entry.payloadSize = getLittleEndian (head + 5, 8);
            entry.checkByte = head[13];
            break;
        case EntryType::SmallValue:
            entry.payloadSize = head[5];
            entry.kind = head[6];
            break;
        case EntryType::SizedValue:
            entry.payloadSize = getLittleEndian (head + 5, 4);
            entry.kind = head[9];
            break;
        case EntryType::List:
        case EntryType::TupleArray:
        case EntryType::Opaque:
            entry.payloadSize = getLittleEndian (head + 5, 8);
            break;
    }

    entry.payloadPosition = pos + entryIdAndTypeSize + rest;
    // The header was found to fit, so the difference is not negative and can be compared unsigned.
    // A stated size beyond the signed range therefore fails here instead of turning negative. With
    // a payload at 107 and an end of 110, size 3 passes and size 4 ends the walk.
    if (entry.payloadSize > static_cast<std::uint64_t> (end - entry.payloadPosition))
        return EntryRead::end;
    return EntryRead::entry;
}

// Walks the entries of the payload [start, start + size) in stored order, calling visit for each
// complete entry until it returns true. An unknown type byte throws.
template <typename Visit>
void walkEntries (const ByteSource& in, std::int64_t start, std::int64_t size, Visit&& visit)
{
    const std::int64_t end = start + size;
    std::int64_t pos = start;

    for (;;)
    {
        EntryInfo entry;
        switch (readEntryAt (in, pos, end, entry))
        {
            case EntryRead::end: return;
            case EntryRead::unknownType: throw SerializationElementTypeError();
            case EntryRead::entry: break;
        }

        if (visit (static_cast<const EntryInfo&> (entry)))
            return;

        // The shortest header is 7 bytes, so even entries with empty payloads move the walk
        // forward and the loop must finish.
        pos = entry.payloadPosition + static_cast<std::int64_t> (entry.payloadSize);
    }
}

// An element with more entries than this is never indexed: its index would be larger than it is
// worth, and a hostile input must not make one that outgrows the input.
constexpr std::size_t maxIndexedEntries = 1024;

// An unsigned value stored little-endian in one or two bytes, read by read (dest, count). A wider
// one throws "wrong property size"; an empty one, or one that cannot be read, gives nothing.
template <typename Read>
std::optional<std::uint16_t> readNarrowUInt16 (std::uint64_t storedSize, Read&& read)
{
    // The size is checked before the read because the buffer holds only two bytes. One stored byte
    // 05 gives 5, and the bytes 34 12 give 0x1234.
    if (storedSize > 2)
        throw SerializationElementTypeError::wrongPropertySize();
    std::uint8_t bytes[2];
    if (storedSize == 0 || ! read (bytes, (std::size_t) storedSize))
        return std::nullopt;
    return static_cast<std::uint16_t> (getLittleEndian (bytes, (int) storedSize));
}
} // namespace

//==============================================================================
struct Reader::EntryIndex
{
    // Holds just enough to find the header again; findEntry reads the other fields from the
    // source. The 32-bit offset is why entryIndex refuses elements larger than that type can
    // address.
    struct Slot
    {
        std::uint32_t id;
        std::uint32_t offset; // of the entry header, from the element payload's start
    };

    // By id, and in stored order among equal ids.
    std::vector<Slot> slots;
    // The walk over the element stops at an unknown type byte: an id not found before it throws.
    bool endsInUnknownType = false;
};

Reader::Reader (juce::InputStream& input)
    : stream (&input), source (ByteSource::of (input)), start (0), size (0)
{
    // The stream may start anywhere in the input, so later positions are counted from where the
    // input stood on entry.
    const auto base = input.getPosition();

    std::uint8_t head[streamHeadSize];
    if (readChunked (input, head, streamHeadSize) != streamHeadSize)
        throw SerializationFormatError();

    // Bytes 0 to 3 are the magic, 4 to 7 the root id, 8 its type, 9 to 16 its payload size and 17
    // the check byte over bytes 4 to 16. The size is used only after this check has passed.
    if (std::memcmp (head, streamMagic.data(), streamMagic.size()) != 0
        || head[8] != static_cast<std::uint8_t> (EntryType::Element)
        || checkByte (head + 4, 13) != head[17])
        throw SerializationFormatError();

    start = base + streamHeadSize;
    const auto stated = getLittleEndian (head + 9, 8);

    // Input that ends before the stated end is read as far as it goes.
    const auto total = input.getTotalLength();
    // A negative total means the length is unknown. The limit is then whatever keeps start + size
    // within the signed range, which walkEntries relies on when it adds the two.
    const auto available = total >= 0 ? std::max<std::int64_t> (0, total - start)
                                      : std::numeric_limits<std::int64_t>::max() - start;
    // With start 18, a total length of 68 and a stated size of 100, 50 bytes are available and
    // size becomes 50.
    size = stated > static_cast<std::uint64_t> (available) ? available : static_cast<std::int64_t> (stated);
}

void Reader::forEachEntry (const std::function<bool (const EntryInfo&)>& visitor) const
{
    // The visitor stops the walk by returning true. An unknown type byte throws only when the walk
    // reaches it, so the visitor may already have seen the entries before it.
    walkEntries (source, start, size, visitor);
}

// Returns the index, or null when the caller has to walk instead. Though const, it changes the
// cached lookups and index members.
const Reader::EntryIndex* Reader::entryIndex() const
{
    if (index != nullptr)
        return index.get();
    // A single lookup is cheaper as a walk; an element outside memory is read as it comes.
    if (source.memory == nullptr || ++lookups < 2 || size > (std::int64_t) std::numeric_limits<std::uint32_t>::max())
        return nullptr;

    auto built = std::make_shared<EntryIndex>();
    bool indexable = true;
    try
    {
        // Exactly 1024 entries can still be indexed; a further one clears the flag and stops the
        // walk, and the partial index is dropped, since a lookup in it could miss entries that
        // exist.
        walkEntries (source, start, size, [&] (const EntryInfo& entry) {
            if (built->slots.size() >= maxIndexedEntries)
            {
                indexable = false;
                return true;
            }
            const auto headerSize = entryHeaderSize (entry.type);
            // Steps back from the payload to its header. For a SmallValue whose payload starts 27
            // bytes into the element, the stored offset is 27 - 7 = 20.
            built->slots.push_back ({ entry.id, static_cast<std::uint32_t> (entry.payloadPosition - headerSize - start) });
            return false;
        });
    }
    catch (const SerializationElementTypeError&)
    {
        // The slots gathered so far are kept, so an id stored before the unknown type is still
        // found, just as a plain walk would find it.
        built->endsInUnknownType = true;
    }

    if (! indexable)
    {
        lookups = std::numeric_limits<int>::min(); // never try again
        return nullptr;
    }

    // The sort must be stable: lower_bound lands on the first of equal ids, and that has to be the
    // one stored first, which is the one a walk returns.
    std::stable_sort (built->slots.begin(), built->slots.end(), [] (const EntryIndex::Slot& a, const EntryIndex::Slot& b) {
        return a.id < b.id;
    });
    index = std::move (built);
    return index.get();
}

// Both ways of searching must agree: the first stored entry with the id wins, an unknown type byte
// met before a match throws, and otherwise a missing id gives an empty result.
std::optional<EntryInfo> Reader::findEntry (std::uint32_t id) const
{
    if (const auto* entries = entryIndex())
    {
        const auto& slots = entries->slots;
        const auto it = std::lower_bound (slots.begin(), slots.end(), id, [] (const EntryIndex::Slot& slot, std::uint32_t wanted) {
            return slot.id < wanted;
        });
        // lower_bound gives the first slot whose id is not below the wanted one, so it may be the
        // end or a larger id, and both mean not found.
        if (it != slots.end() && it->id == id)
        {
            EntryInfo entry;
            if (readEntryAt (source, start + it->offset, start + size, entry) == EntryRead::entry)
                return entry;
            jassertfalse; // the index holds only entries that were read whole
            return std::nullopt;
        }
        // A walk would have run into the unknown type after failing to match, so the indexed
        // search throws here too instead of reporting the id as absent.
        if (entries->endsInUnknownType)
            throw SerializationElementTypeError();
        return std::nullopt;
    }

    std::optional<EntryInfo> found;
    walkEntries (source, start, size, [&] (const EntryInfo& entry) {
        if (entry.id != id)
            return false;
        found = entry;
        return true;
    });
    return found;
}

// Follows the path from index depth on, with this reader standing for the element that holds
// path[depth]. For a path of three ids and depth 1, the second id is looked up here and the third
// inside the element that was found.
Reader Reader::openElementAtDepth (const ElementPath& path, int depth) const
{
    if (path.empty() || depth < 0 || depth >= path.size())
        throw SerializationElementIdError();

    // The first lookup is made in this reader itself, so that it counts towards its index.
    Reader reader = *this;
    for (int i = depth; i < path.size(); ++i)
    {
        // From the second step on, parent is the variable reader itself. The new Reader is built
        // completely from it before the assignment replaces it, so that order must stay.
        const auto& parent = i == depth ? *this : reader;
        const auto entry = parent.findEntry (path[i]);
        if (! entry)
            throw SerializationElementNotFoundError();
        if (entry->type != EntryType::Element)
            throw SerializationElementTypeError();
        // The walk guarantees the payload lies inside the parent's.
        reader = Reader (parent, entry->payloadPosition, static_cast<std::int64_t> (entry->payloadSize));
    }
    return reader;
}

Reader Reader::openElement (const ElementPath& path) const
{
    return openElementAtDepth (path, 0);
}

// Only the last id is tested for presence. For a path of two ids, a missing first element throws
// from openElement instead of giving false, and so does a first entry that is not an element.
bool Reader::hasElement (const ElementPath& path) const
{
    if (path.empty())
        throw SerializationElementIdError();
    const auto entry = path.size() > 1 ? openElement (path.prefix (path.size() - 1)).findEntry (path.last()) : findEntry (path.last());
    return entry && entry->type == EntryType::Element;
}

bool Reader::hasProperty (const ElementPath& path) const
{
    if (path.empty())
        throw SerializationElementIdError();
    const auto entry = path.size() > 1 ? openElement (path.prefix (path.size() - 1)).findEntry (path.last()) : findEntry (path.last());
    // Lists, tuple arrays, opaque entries and elements do not count as properties, even when the
    // id matches.
    return entry && (entry->type == EntryType::SmallValue || entry->type == EntryType::SizedValue);
}

// The strict counterpart of findValue: a missing entry and a wrong type each throw, where
// findValue gives an empty result for both.
EntryInfo Reader::requireEntry (std::uint32_t id, EntryType type) const
{
    const auto entry = findEntry (id);
    if (! entry)
        throw SerializationElementNotFoundError();
    if (entry->type != type)
        throw SerializationElementTypeError();
    return *entry;
}

std::optional<EntryInfo> Reader::findValue (std::uint32_t id, EntryType type, ValueKind kind) const
{
    // Only the first entry with the id is considered. If its type or kind differs it counts as
    // absent, even when a later duplicate would match.
    auto entry = findEntry (id);
    if (entry && entry->type == type && entry->kind == static_cast<std::uint8_t> (kind))
        return entry;
    return std::nullopt;
}

bool Reader::readPayload (const EntryInfo& entry, std::uint8_t* dest, std::size_t count) const
{
    // The bound is only asserted, so callers must compare count with the payload size first;
    // otherwise a release build would read into the next entry.
    jassert (count <= entry.payloadSize);
    return source.readAt (entry.payloadPosition, dest, (std::int64_t) count);
}

//==============================================================================
bool Reader::readBoolProperty (std::uint32_t id, bool current) const
{
    // Any stored size is accepted; the first byte decides. An empty payload has no first byte.
    const auto entry = findValue (id, EntryType::SmallValue, ValueKind::Bool);
    std::uint8_t byte = 0;
    if (! entry || entry->payloadSize == 0 || ! readPayload (*entry, &byte, 1))
        return current;
    return byte != 0;
}

// Reads a value of exactly size bytes. For size 2, a stored size of 3 throws, while a stored size
// of 1 returns false and the caller keeps its current value.
bool Reader::readFixedValue (std::uint32_t id, EntryType type, ValueKind kind, std::uint8_t* dest, std::size_t size) const
{
    const auto entry = findValue (id, type, kind);
    if (! entry)
        return false;
    if (entry->payloadSize > size)
        throw SerializationElementTypeError::wrongPropertySize();
    return entry->payloadSize == size && readPayload (*entry, dest, size);
}

std::uint8_t Reader::readEnumProperty (std::uint32_t id, std::uint8_t current) const
{
    std::uint8_t byte = 0;
    return readFixedValue (id, EntryType::SmallValue, ValueKind::Enum, &byte, 1) ? byte : current;
}

std::uint8_t Reader::readUInt8 (std::uint32_t id, std::uint8_t current) const
{
    std::uint8_t byte = 0;
    // A UInt stored in two bytes, such as 300, throws here instead of being cut down to its low
    // byte, 44. readSmallUInt16 and readSmallUInt32 look for the same type and kind but take wider
    // values.
    return readFixedValue (id, EntryType::SmallValue, ValueKind::UInt, &byte, 1) ? byte : current;
}

std::int32_t Reader::readIntProperty (std::uint32_t id, std::int32_t current) const
{
    const auto entry = findValue (id, EntryType::SmallValue, ValueKind::Int);
    if (! entry)
        return current;
    // The decoder gets a window of the input that starts at the payload and has its length, along
    // with the stored size. If it yields no number, current is returned.
    SubregionStream payload (*stream, entry->payloadPosition, (std::int64_t) entry->payloadSize);
    return readSigned32 (payload, entry->payloadSize, true).value_or (current);
}

std::uint16_t Reader::readSmallUInt16 (std::uint32_t id, std::uint16_t current) const
{
    const auto entry = findValue (id, EntryType::SmallValue, ValueKind::UInt);
    if (! entry)
        return current;
    return readNarrowUInt16 (entry->payloadSize, [&] (std::uint8_t* dest, std::size_t count) {
               return readPayload (*entry, dest, count);
           })
        .value_or (current);
}

std::uint32_t Reader::readSmallUInt32 (std::uint32_t id, std::uint32_t current) const
{
    const auto entry = findValue (id, EntryType::SmallValue, ValueKind::UInt);
    if (! entry)
        return current;
    SubregionStream payload (*stream, entry->payloadPosition, (std::int64_t) entry->payloadSize);
    return readUnsigned32 (payload, entry->payloadSize, true).value_or (current);
}

juce::String Reader::readString (std::uint32_t id, const juce::String& current) const
{
    const auto entry = findValue (id, EntryType::SizedValue, ValueKind::String);
    if (! entry)
        return current;

    SubregionStream payload (*stream, entry->payloadPosition, (std::int64_t) entry->payloadSize);
    // The text is preceded by its own length, so the payload size alone does not say how long it
    // is. What is left after this read is the bound for the check below.
    const auto length = readCountedLength (payload, entry->payloadSize, true);
    if (! length)
        return current;

    // The stated length must lie inside the value; a longer one is damage, not a reason to read on.
    const auto left = static_cast<std::uint64_t> (payload.getTotalLength() - payload.getPosition());
    if (*length > left)
        return current;

    // The text is decoded only after all its bytes have been read, so a failed read gives current
    // and not a shortened string.
    PayloadBuffer<64> bytes;
    if (! readAppendBounded (payload, (std::int64_t) *length, bytes))
        return current;
    return decodeUtf8Text (bytes.data(), bytes.size());
}

juce::String Reader::readStringAtPath (const ElementPath& path, const juce::String& current) const
{
    if (path.empty())
        throw SerializationElementIdError();
    // A missing string gives current, but a missing parent element throws, because openElement
    // does not treat it as a default case.
    if (path.size() > 1)
        return openElement (path.prefix (path.size() - 1)).readString (path.last(), current);
    return readString (path.last(), current);
}

double Reader::readDouble (std::uint32_t id, double current) const
{
    const auto entry = findValue (id, EntryType::SizedValue, ValueKind::Float);
    if (! entry)
        return current;
    // Stricter than readFixedValue: a shorter payload throws as well, instead of leaving current
    // in place.
    if (entry->payloadSize != 8)
        throw SerializationElementTypeError::wrongPropertySize();
    std::uint8_t bytes[8];
    if (! readPayload (*entry, bytes, 8))
        return current;
    // The bits are put together from little-endian bytes and then copied into the double, so the
    // result does not depend on the byte order of the machine.
    const auto bits = getLittleEndian (bytes, 8);
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint16_t Reader::readUInt16 (std::uint32_t id, std::uint16_t current) const
{
    std::uint8_t bytes[2];
    if (! readFixedValue (id, EntryType::SizedValue, ValueKind::UInt16, bytes, 2))
        return current;
    return static_cast<std::uint16_t> (getLittleEndian (bytes, 2));
}

juce::Range<int> Reader::readIntPair (std::uint32_t id, juce::Range<int> current) const
{
    const auto entry = findValue (id, EntryType::SizedValue, ValueKind::IntPair);
    if (! entry)
        return current;
    // Two 32-bit numbers fill 8 bytes; a ninth byte is accepted but not read.
    if (entry->payloadSize != 8 && entry->payloadSize != 9)
        throw SerializationElementTypeError::wrongPropertySize();
    std::uint8_t bytes[8];
    if (! readPayload (*entry, bytes, 8))
        return current;
    const auto first = static_cast<std::int32_t> (getLittleEndian (bytes, 4));
    const auto second = static_cast<std::int32_t> (getLittleEndian (bytes + 4, 4));
    // A stored pair of 10 and 4 comes back as the empty range from 10 to 10.
    return { first, second }; // the end never lies below the start
}

// readBytePair looks for the same Pair kind, so only the size tells the two apart. An 8-byte pair
// read as bytes throws, while a 2-byte pair read here returns current.
std::pair<std::int32_t, std::int32_t> Reader::readPairInt32 (std::uint32_t id, std::pair<std::int32_t, std::int32_t> current) const
{
    std::uint8_t bytes[8];
    if (! readFixedValue (id, EntryType::SizedValue, ValueKind::Pair, bytes, 8))
        return current;
    return { static_cast<std::int32_t> (getLittleEndian (bytes, 4)), static_cast<std::int32_t> (getLittleEndian (bytes + 4, 4)) };
}

std::pair<std::uint8_t, std::uint8_t> Reader::readBytePair (std::uint32_t id, std::pair<std::uint8_t, std::uint8_t> current) const
{
    std::uint8_t bytes[2];
    if (! readFixedValue (id, EntryType::SizedValue, ValueKind::Pair, bytes, 2))
        return current;
    return { bytes[0], bytes[1] };
}

bool Reader::readBytes (std::uint32_t id, std::uint8_t* dest, std::size_t count) const
{
    const auto entry = findValue (id, EntryType::SizedValue, ValueKind::Bytes);
    // A shorter value would make the read run into whatever follows it.
    if (! entry || entry->payloadSize < count)
        return false;

    // Reading into a temporary buffer first leaves dest untouched when the read fails. A longer
    // stored value is accepted and only its first count bytes are copied.
    PayloadBuffer<128> bytes (count);
    if (! readPayload (*entry, bytes.data(), count))
        return false;
    std::copy (bytes.begin(), bytes.end(), dest);
    return true;
}

bool Reader::readByteArray (std::uint32_t id, std::uint8_t* dest, std::size_t capacity) const
{
    const auto entry = findValue (id, EntryType::SizedValue, ValueKind::Bytes);
    if (! entry)
        return false;

    // Takes what fits: 5 stored bytes with a capacity of 3 copy 3, and 2 stored bytes copy 2 and
    // leave the third byte of dest as it was. The count is not reported, so the caller must
    // prepare dest beforehand.
    const auto count = (std::size_t) std::min<std::uint64_t> (entry->payloadSize, capacity);
    PayloadBuffer<128> bytes (count);
    if (! readPayload (*entry, bytes.data(), count))
        return false;
    std::copy (bytes.begin(), bytes.end(), dest);
    return true;
}

//==============================================================================
void Reader::readList (std::uint32_t id, const std::function<void (ListItem&)>& callback) const
{
    // A missing list throws; it is not treated as an empty one.
    const auto list = requireEntry (id, EntryType::List);
    const std::int64_t end = list.payloadPosition + (std::int64_t) list.payloadSize;
    std::int64_t pos = list.payloadPosition;

    // One ListItem serves the whole list and its index is refilled for each item, so a callback
    // must not keep the item or pointers into its index after it returns.
    ListItem item (source);

    // Each item starts with an 8-byte size that does not count itself. Fewer than 8 bytes left
    // over end the list, and an item of size 0 still advances by 8 and reaches the callback with
    // an empty index.
    while (end - pos >= 8)
    {
        std::uint8_t sizeField[8];
        if (! source.readAt (pos, sizeField, 8))
            return;
        pos += 8;

        // An item that claims more than the list holds ends the list.
        const auto itemSize = getLittleEndian (sizeField, 8);
        if (itemSize > static_cast<std::uint64_t> (end - pos))
            return;
        const std::int64_t itemEnd = pos + (std::int64_t) itemSize;

        item.index.clear();
        for (std::int64_t at = pos; itemEnd - at >= itemEntryHeaderSize;)
        {
            std::uint8_t header[itemEntryHeaderSize];
            if (! source.readAt (at, header, itemEntryHeaderSize))
                break;
            at += itemEntryHeaderSize;

            const auto payloadSize = static_cast<std::uint32_t> (getLittleEndian (header + 4, 4));
            // Only the rest of this item is given up. The entries already indexed still go to the
            // callback, and the next item is found through itemEnd.
            if (payloadSize > static_cast<std::uint64_t> (itemEnd - at))
                break; // an entry never reaches beyond its own item

            item.index.push_back ({ header[8], payloadSize, at, static_cast<std::uint32_t> (getLittleEndian (header, 4)) });
            at += payloadSize;
        }

        // Below 8 entries find scans in stored order, so the sort is skipped. The flag has to be
        // set anew for each item because the object is reused.
        item.sorted = item.index.size() >= 8;
        if (item.sorted)
        {
            // Position breaks ties, so the first of equal ids is found as a linear scan finds it.
            std::sort (item.index.begin(), item.index.end(), [] (const auto& a, const auto& b) {
                return a.id != b.id ? a.id < b.id : a.position < b.position;
            });
        }

        callback (item);
        pos = itemEnd;
    }
}

//==============================================================================
const ListItem::IndexRecord* ListItem::find (const ElementPath& path) const
{
    if (path.empty())
        throw SerializationElementIdError();
    // An item's entries are flat, so only the last id of the path is used and the leading ids have
    // no effect.
    const auto id = path.last();

    if (sorted)
    {
        const auto it = std::lower_bound (index.begin(), index.end(), id, [] (const IndexRecord& r, std::uint32_t wanted) { return r.id < wanted; });
        return it != index.end() && it->id == id ? &*it : nullptr;
    }

    for (const auto& record : index)
        if (record.id == id)
            return &record;
    return nullptr;
}

bool ListItem::readPayload (const IndexRecord& record, std::uint8_t* dest, std::size_t count) const
{
    jassert (count <= record.size);
    return source.readAt (record.position, dest, (std::int64_t) count);
}

std::uint8_t ListItem::readItemUInt8 (const ElementPath& path, std::uint8_t defaultValue) const
{
    const auto* record = find (path);
    if (record == nullptr)
        return defaultValue;
    // Item values are matched by id and size, and the kind byte is not compared. An empty value
    // throws here too, whereas readItemUInt16 and readItemBool answer it with the default.
    if (record->size != 1)
        throw SerializationElementTypeError::wrongPropertySize();
    std::uint8_t byte = 0;
    return readPayload (*record, &byte, 1) ? byte : defaultValue;
}

std::uint16_t ListItem::readItemUInt16 (const ElementPath& path, std::uint16_t defaultValue) const
{
    const auto* record = find (path);
    if (record == nullptr)
        return defaultValue;
    return readNarrowUInt16 (record->size, [&] (std::uint8_t* dest, std::size_t count) {
               return readPayload (*record, dest, count);
           })
        .value_or (defaultValue);
}

bool ListItem::readItemBool (const ElementPath& path, bool defaultValue) const
{
    const auto* record = find (path);
    std::uint8_t byte = 0;
    if (record == nullptr || record->size == 0 || ! readPayload (*record, &byte, 1))
        return defaultValue;
    return byte != 0;
}

juce::MemoryBlock ListItem::readItemBytes (const ElementPath& path, const juce::MemoryBlock& defaultValue) const
{
    const auto* record = find (path);
    if (record == nullptr)
        return defaultValue;

    SubregionStream payload (*stream, record->position, record->size);
    const auto length = readCountedLength (payload, record->size, true);
    // The stated length must fit in what remains of the record after the length itself, or the
    // read would take in bytes of the following entry.
    if (! length || *length > static_cast<std::uint64_t> (payload.getTotalLength() - payload.getPosition()))
        return defaultValue;

    juce::MemoryBlock bytes;
    if (! readIntoMemoryBlockBounded (payload, (std::int64_t) *length, bytes))
        return defaultValue;
    return bytes;
}

bool ListItem::readItemByteArray (const ElementPath& path, std::uint8_t* dest, std::size_t count) const
{
    const auto* record = find (path);
    // All or nothing: a record shorter than count returns false with dest unchanged, and a longer
    // one supplies its first count bytes.
    if (record == nullptr || record->size < count)
        return false;

    SerializationV2Detail::PayloadBuffer<128> bytes (count);
    if (! readPayload (*record, bytes.data(), count))
        return false;
    std::copy (bytes.begin(), bytes.end(), dest);
    return true;
}
} // namespace ksl
