/*
 * Turns nested elements, values, lists and tuple arrays into bytes on a seekable stream, filling
 * in sizes once they are known. The right to write travels as a stream pointer: openChild takes it
 * from the parent scope and closeScope hands it back, so a child must be closed before its parent
 * can continue. current() enforces this by throwing std::logic_error. Closing also leaves records
 * in the parent that let a following open continue the same element. Plain values are a header
 * followed by a payload, while lists run between beginBlock and endBlock.
 */
#include "serialization/KslWriter.h"

#include <boost/container/static_vector.hpp>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace ksl
{
using namespace SerializationV2Detail;

// State of one element. Scopes live on the heap, so the raw parent and root pointers to them stay
// valid when the Writer that owns them is moved.
struct Writer::Scope
{
    // Held by the innermost open scope only; opening a child moves it there, closing moves it back.
    juce::OutputStream* stream = nullptr;
    // Not owned; null for the root scope, which is how closeScope and closeElement recognise it.
    Scope* parent = nullptr;
    ElementRecord record;
    // The last-closed element at each nesting level below this scope, while nothing else has been
    // written here since: those elements can still be reopened and continued.
    boost::container::static_vector<ElementRecord, reopenChainCapacity> reopenChain;
    // Enclosing scopes opened by the same path: closed after this one, innermost first.
    std::unique_ptr<Scope> outer;
    // Set once the size has been patched. closeElement recycles a scope only when this is true.
    bool closed = false;
    // The root scope of the stream. It keeps the scopes of closed elements for the next elements
    // opened: a record opens an element for every riff, list and table, and allocating each one
    // costs more than writing its entries.
    Scope* root = nullptr;
    // Filled and drained through the root pointer, so it stays empty in the other scopes.
    std::vector<std::unique_ptr<Scope>> spares;
};

namespace
{
// Turns a failed write into an exception. Empty input skips the stream, so data may be null when
// size is 0.
void checkedWrite (juce::OutputStream& out, const void* data, std::size_t size)
{
    if (size > 0 && ! out.write (data, size))
        throw SerializationError ("output stream write failed");
}

void checkedSeek (juce::OutputStream& out, std::int64_t position)
{
    // A stream that cannot seek back would leave every size as a placeholder: refuse loudly.
    if (! out.setPosition (position))
        throw SerializationError ("output stream cannot seek");
}

// Writes the 14-byte header: id (4), type (1), size (8) and check byte (1), the last nine as
// zeros. With the stream at 100, sizeFieldPosition becomes 105 and payloadStart 114; closeScope
// needs both to patch the size.
void writeElementHeader (juce::OutputStream& out, std::uint32_t id, ElementRecord& record)
{
    std::uint8_t head[5];
    putLittleEndian (head, id, 4);
    head[4] = static_cast<std::uint8_t> (EntryType::Element);
    checkedWrite (out, head, sizeof (head));

    record.id = id;
    record.type = static_cast<std::uint8_t> (EntryType::Element);
    record.sizeFieldPosition = out.getPosition();

    const std::uint8_t placeholders[9] {};
    checkedWrite (out, placeholders, sizeof (placeholders));
    record.payloadStart = out.getPosition();
}
} // namespace

// The stream is not owned and must outlive the root element's close. Positions are taken from the
// stream as absolute values, so output need not start at position 0. The root gets an ordinary
// element header with id 0.
Writer::Writer (juce::OutputStream& output)
    : owned (std::make_unique<Scope>())
{
    scope = owned.get();
    scope->stream = &output;
    scope->root = scope;
    checkedWrite (output, streamMagic.data(), streamMagic.size());
    writeElementHeader (output, 0, scope->record);
}

Writer::Writer (Scope* s, std::unique_ptr<Scope> o) noexcept
    : scope (s), owned (std::move (o))
{
}

// Leaves the source without a scope: writing through it throws, and its destructor has nothing to
// close.
Writer::Writer (Writer&& other) noexcept
    : scope (std::exchange (other.scope, nullptr)), owned (std::move (other.owned))
{
}

Writer& Writer::operator= (Writer&& other) noexcept
{
    // Without this check, self-assignment would close the element that is still in use.
    if (this != &other)
    {
        // The element held so far must be closed before its scope is replaced. Errors are
        // swallowed because an exception leaving a noexcept function would end the program.
        try
        {
            closeElement();
        }
        catch (...)
        {}
        scope = std::exchange (other.scope, nullptr);
        owned = std::move (other.owned);
    }
    return *this;
}

Writer::~Writer()
{
    // An element whose child is still open cannot be closed; its writer must outlive the child's.
    jassert (owned == nullptr || owned->closed || owned->stream != nullptr);
    try
    {
        closeElement();
    }
    catch (...)
    {
        // Destructors never throw; the sizes are already patched when a close fails.
    }
}

// Makes the scope for a child element and moves the stream into it. The child is either a new
// element with a fresh header or the one closed last, continued in place.
std::unique_ptr<Writer::Scope> Writer::openChild (Scope& parent, std::uint32_t id)
{
    if (parent.stream == nullptr)
        throw std::logic_error ("ksl::Writer: only the innermost open element can be written to");

    auto& root = *parent.root;
    std::unique_ptr<Scope> child;
    if (root.spares.empty())
    {
        child = std::make_unique<Scope>();
    }
    else
    {
        // A recycled scope already has a null stream and no outer, since closeScope and
        // closeElement moved them out; the fields reset here are those that still hold old values.
        child = std::move (root.spares.back());
        root.spares.pop_back();
        child->record = {};
        child->reopenChain.clear();
        child->closed = false;
    }
    child->root = &root;
    child->parent = &parent;

    if (! parent.reopenChain.empty() && parent.reopenChain.front().id == id)
    {
        // Nothing has been written into the parent since this element was closed, so the stream
        // stands at its end: continue its payload.
        child->record = parent.reopenChain.front();
        // The rest of the chain moves one level down, so deeper elements can be continued too.
        // With [a, b, c] in the parent, opening a leaves [b, c] in a, and opening b then leaves
        // [c] in b.
        child->reopenChain.assign (parent.reopenChain.begin() + 1, parent.reopenChain.end());
        parent.reopenChain.clear();
    }
    else
    {
        // A new header after the closed element means its payload can no longer grow without
        // overwriting what follows.
        parent.reopenChain.clear();
        writeElementHeader (*parent.stream, id, child->record);
    }

    // Handed over last, so a failed header write leaves the stream with the parent.
    child->stream = std::exchange (parent.stream, nullptr);
    return child;
}

// Patches the size and check byte, then returns the stream to the parent. A reopened element is
// patched again at the same place, and its size then covers the old and the new payload.
void Writer::closeScope (Scope& s)
{
    // Null either because the scope is already closed or because a child still holds the stream;
    // neither can be patched now.
    if (s.stream == nullptr)
        return;

    auto& out = *s.stream;
    const auto end = out.getPosition();
    // With payloadStart 114 and the end at 150 the size is 36; nested elements count with their
    // headers.
    const auto size = static_cast<std::uint64_t> (end - s.record.payloadStart);

    std::uint8_t field[9];
    putLittleEndian (field, size, 8);
    field[8] = checkByte (s.record.id, s.record.type, size);
    checkedSeek (out, s.record.sizeFieldPosition);
    checkedWrite (out, field, sizeof (field));
    // Later writes must continue after the payload, not after the patched field.
    checkedSeek (out, end);

    s.closed = true;
    if (s.parent == nullptr)
    {
        s.stream = nullptr;
        return;
    }

    auto& parent = *s.parent;
    parent.stream = std::exchange (s.stream, nullptr);
    // The parent's chain becomes this element followed by this element's own chain. Closing c,
    // then b, then a gives [c] in b, [b, c] in a and [a, b, c] in the parent of a.
    parent.reopenChain.clear();
    parent.reopenChain.push_back (s.record);
    for (const auto& record : s.reopenChain)
    {
        // Checked before the push because a static_vector cannot grow. The chain holds 16 records
        // including this element's own.
        if (parent.reopenChain.size() == parent.reopenChain.capacity())
            throw SerializationError ("elements nested too deeply");
        parent.reopenChain.push_back (record);
    }
}

// Opens one scope per path id, each owning the one before through outer. For the path 1, 2, 3 the
// returned writer owns scope 3, which owns 2, which owns 1, so closing it closes the whole path.
// This writer cannot write until then.
Writer Writer::openElement (const ElementPath& path)
{
    if (path.empty())
        throw SerializationElementIdError();

    std::unique_ptr<Scope> innermost;
    Scope* at = &current();
    for (int i = 0; i < path.size(); ++i)
    {
        auto child = openChild (*at, path[i]);
        child->outer = std::move (innermost);
        innermost = std::move (child);
        at = innermost.get();
    }
    return Writer (at, std::move (innermost));
}

// Closes the owned scopes and detaches the writer from them. A second call finds owned empty and
// does nothing, and writes after closing throw.
void Writer::closeElement()
{
    if (owned == nullptr)
        return; // a writer handed to a list generator refers to a scope it does not own

    auto scopes = std::move (owned);
    scope = nullptr;
    // Innermost first, since each close hands the stream to the scope that is closed next.
    for (Scope* s = scopes.get(); s != nullptr; s = s->outer.get())
        closeScope (*s);

    if (scopes->parent == nullptr)
        return; // the root: its spares go with it

    // A scope left open (its child still is) may still be pointed at: it is not reused.
    auto& root = *scopes->root;
    while (scopes != nullptr)
    {
        // Detached first, so a recycled scope does not keep its enclosing scope alive and the loop
        // can go on after the move.
        auto outer = std::move (scopes->outer);
        if (scopes->closed)
            root.spares.push_back (std::move (scopes));
        scopes = std::move (outer);
    }
}

// Gate for the write methods: throws when the writer was closed or moved from, or while a child
// element is open.
Writer::Scope& Writer::current()
{
    if (scope == nullptr || scope->stream == nullptr)
        throw std::logic_error ("ksl::Writer: only the innermost open element can be written to");
    return *scope;
}

juce::OutputStream& Writer::stream()
{
    return *current().stream;
}

void Writer::writeRaw (const void* data, std::size_t size)
{
    checkedWrite (stream(), data, size);
}

void Writer::seek (std::int64_t pos)
{
    checkedSeek (stream(), pos);
}

std::int64_t Writer::position()
{
    return stream().getPosition();
}

// Writes a 7-byte header, id (4), type, size and kind, and then the payload. The size field is one
// byte, hence the limit of 255.
void Writer::writeSmallValue (std::uint32_t id, ValueKind kind, const std::uint8_t* payload, std::size_t size)
{
    jassert (size <= 0xff);
    auto& s = current();
    // Once a value follows the last closed element, that element must not be continued.
    s.reopenChain.clear();

    PayloadBuffer<16> entry;
    appendLittleEndian (entry, id, 4);
    entry.push_back (static_cast<std::uint8_t> (EntryType::SmallValue));
    entry.push_back (static_cast<std::uint8_t> (size));
    entry.push_back (static_cast<std::uint8_t> (kind));
    entry.insert (entry.end(), payload, payload + size);
    checkedWrite (*s.stream, entry.data(), entry.size());
}

// Writes a 10-byte header, id (4), type, size (4) and kind, and then the payload. A payload of up
// to 64 bytes goes out together with the header; from 65 bytes on there are two writes.
void Writer::writeSizedValue (std::uint32_t id, ValueKind kind, const std::uint8_t* payload, std::size_t size)
{
    if (size > 0xffffffffu)
        throw SerializationError ("value too large for the stream");

    auto& s = current();
    s.reopenChain.clear();

    // Header and payload go to the stream in one write where the payload is small.
    constexpr std::size_t headerSize = 10;
    std::uint8_t entry[headerSize + 64];
    putLittleEndian (entry, id, 4);
    entry[4] = static_cast<std::uint8_t> (EntryType::SizedValue);
    putLittleEndian (entry + 5, size, 4);
    entry[9] = static_cast<std::uint8_t> (kind);
    if (size <= sizeof (entry) - headerSize)
    {
        // memcpy must not be given a null pointer, even for zero bytes, and an empty view may hold
        // one.
        if (size > 0)
            std::memcpy (entry + headerSize, payload, size);
        checkedWrite (*s.stream, entry, headerSize + size);
        return;
    }
    checkedWrite (*s.stream, entry, headerSize);
    checkedWrite (*s.stream, payload, size);
}

void Writer::writeBool (std::uint32_t id, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    writeSmallValue (id, ValueKind::Bool, &byte, 1);
}

// The AtPath writers open the path's prefix, write the value under the last id and close again.
// Two calls in a row with paths 1, 2 and 1, 3 yield a single element 1 holding both values,
// because the second call reopens it.
void Writer::writeBoolAtPath (const ElementPath& path, bool value)
{
    atPath (path, [value] (Writer& w, std::uint32_t id) { w.writeBool (id, value); });
}

// Differs from writeUInt8 only in the kind byte, which the reader checks: an entry of another kind
// counts as missing.
void Writer::writeEnum (std::uint32_t id, std::uint8_t value)
{
    writeSmallValue (id, ValueKind::Enum, &value, 1);
}

void Writer::writeEnumAtPath (const ElementPath& path, std::uint8_t value)
{
    atPath (path, [value] (Writer& w, std::uint32_t id) { w.writeEnum (id, value); });
}

void Writer::writeUInt8 (std::uint32_t id, std::uint8_t value)
{
    writeSmallValue (id, ValueKind::UInt, &value, 1);
}

void Writer::writeUInt8AtPath (const ElementPath& path, std::uint8_t value)
{
    atPath (path, [value] (Writer& w, std::uint32_t id) { w.writeUInt8 (id, value); });
}

// Stores the narrowest of 1, 2 or 4 bytes that keeps the sign: -1 becomes FF, 200 needs two bytes
// (C8 00) because one signed byte ends at 127, and 40000 needs four.
void Writer::writeInt (std::uint32_t id, std::int32_t value)
{
    const int width = (value >= -128 && value <= 127) ? 1 : (value >= -32768 && value <= 32767) ? 2
                                                                                                : 4;
    std::uint8_t payload[4];
    putLittleEndian (payload, static_cast<std::uint32_t> (value), width);
    writeSmallValue (id, ValueKind::Int, payload, (std::size_t) width);
}

void Writer::writeIntAtPath (const ElementPath& path, std::int32_t value)
{
    atPath (path, [value] (Writer& w, std::uint32_t id) { w.writeInt (id, value); });
}

void Writer::writeSmallInt8 (std::uint32_t id, std::int8_t value)
{
    const auto byte = static_cast<std::uint8_t> (value);
    writeSmallValue (id, ValueKind::Int, &byte, 1);
}

// 255 takes one byte and yields the same entry as writeUInt8; 256 takes two, 00 01.
void Writer::writeSmallUInt16 (std::uint32_t id, std::uint16_t value)
{
    std::uint8_t payload[2];
    const int width = value <= 0xff ? 1 : 2;
    putLittleEndian (payload, value, width);
    writeSmallValue (id, ValueKind::UInt, payload, (std::size_t) width);
}

void Writer::writeSmallUInt64 (std::uint32_t id, std::uint64_t value)
{
    std::uint8_t payload[8];
    const int width = countedLengthWidth (value);
    putLittleEndian (payload, value, width);
    writeSmallValue (id, ValueKind::UInt, payload, (std::size_t) width);
}

// The payload is a counted length followed by the text without a terminator, so the entry's size
// field is larger than the text itself.
void Writer::writeStringBytes (std::uint32_t id, const char* utf8, std::size_t size)
{
    PayloadBuffer<64> payload;
    appendCountedLength (payload, size);
    payload.insert (payload.end(), reinterpret_cast<const std::uint8_t*> (utf8), reinterpret_cast<const std::uint8_t*> (utf8) + size);
    writeSizedValue (id, ValueKind::String, payload.data(), payload.size());
}

void Writer::writeString (std::uint32_t id, const juce::String& text)
{
    writeStringBytes (id, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Null is written as an empty string. The bytes are copied as they are, up to the first zero.
void Writer::writeString (std::uint32_t id, const char* zeroTerminatedBytes)
{
    const char* bytes = zeroTerminatedBytes != nullptr ? zeroTerminatedBytes : "";
    writeStringBytes (id, bytes, std::strlen (bytes));
}

void Writer::writeStringAtPath (const ElementPath& path, const juce::String& text)
{
    atPath (path, [&text] (Writer& w, std::uint32_t id) { w.writeString (id, text); });
}

// No counted length here, unlike strings: the entry's size field alone gives the number of bytes.
void Writer::writeBytes (std::uint32_t id, ByteView bytes)
{
    writeSizedValue (id, ValueKind::Bytes, bytes.data, bytes.size);
}

void Writer::writeBytesAtPath (const ElementPath& path, ByteView bytes)
{
    atPath (path, [bytes] (Writer& w, std::uint32_t id) { w.writeBytes (id, bytes); });
}

void Writer::writeByteArray (std::uint32_t id, ByteView bytes)
{
    writeBytes (id, bytes);
}

void Writer::writeDouble (std::uint32_t id, double value)
{
    std::uint64_t bits;
    static_assert (sizeof (bits) == sizeof (value));
    // Copies the bit pattern rather than converting the number, so that the integer helper can
    // store it in little-endian order on any host.
    std::memcpy (&bits, &value, sizeof (bits));
    std::uint8_t payload[8];
    putLittleEndian (payload, bits, 8);
    writeSizedValue (id, ValueKind::Float, payload, 8);
}

// Keeps both bytes even for small values, and uses another entry type and kind than
// writeSmallUInt16, so the two are not interchangeable for a reader.
void Writer::writeUInt16 (std::uint32_t id, std::uint16_t value)
{
    std::uint8_t payload[2];
    putLittleEndian (payload, value, 2);
    writeSizedValue (id, ValueKind::UInt16, payload, 2);
}

// Stores start and end, not start and length: the range 3 to 7 becomes 03 00 00 00 07 00 00 00.
void Writer::writeIntPair (std::uint32_t id, juce::Range<int> range)
{
    std::uint8_t payload[8];
    putLittleEndian (payload, static_cast<std::uint32_t> (range.getStart()), 4);
    putLittleEndian (payload + 4, static_cast<std::uint32_t> (range.getEnd()), 4);
    writeSizedValue (id, ValueKind::IntPair, payload, 8);
}

void Writer::writePair (std::uint32_t id, std::int32_t first, std::int32_t second)
{
    std::uint8_t payload[8];
    putLittleEndian (payload, static_cast<std::uint32_t> (first), 4);
    putLittleEndian (payload + 4, static_cast<std::uint32_t> (second), 4);
    writeSizedValue (id, ValueKind::Pair, payload, 8);
}

// Shares its kind with writePair; the stored size, 2 against 8, tells them apart.
void Writer::writeBytePair (std::uint32_t id, std::uint8_t first, std::uint8_t second)
{
    const std::uint8_t payload[2] { first, second };
    writeSizedValue (id, ValueKind::Pair, payload, 2);
}

// Starts an entry whose size is not known yet. With the stream at 300, sizeField is 305 and start
// is 313. The result must go to endBlock on the same writer once the body is written.
Writer::Block Writer::beginBlock (std::uint32_t id, EntryType type)
{
    auto& s = current();
    s.reopenChain.clear();

    std::uint8_t head[5];
    putLittleEndian (head, id, 4);
    head[4] = static_cast<std::uint8_t> (type);
    writeRaw (head, sizeof (head));

    Block block;
    block.sizeField = position();
    const std::uint8_t placeholder[8] {};
    writeRaw (placeholder, sizeof (placeholder));
    block.start = position();
    return block;
}

// Patches an 8-byte size without a check byte, unlike an element, and returns to the end. Elements
// opened inside the block must be closed first, or position() throws.
void Writer::endBlock (const Block& block)
{
    const auto end = position();
    std::uint8_t field[8];
    putLittleEndian (field, static_cast<std::uint64_t> (end - block.start), 8);
    seek (block.sizeField);
    writeRaw (field, sizeof (field));
    seek (end);
}

// Each item is an 8-byte size followed by its body, and the list's total counts those size fields:
// two items of 5 bytes give 26. The generator runs at least once, so an empty list needs a first
// status with both flags false.
void Writer::writeList (std::uint32_t id, const ListItemGenerator& generator)
{
    const auto list = beginBlock (id, EntryType::List);
    // Owns nothing, so neither its destructor nor a closeElement call by the generator closes the
    // surrounding element.
    Writer items (scope, nullptr);

    for (;;)
    {
        const auto itemField = position();
        const std::uint8_t placeholder[8] {};
        writeRaw (placeholder, sizeof (placeholder));
        const auto itemStart = position();

        const auto status = generator (items);

        if (status.written)
        {
            endBlock ({ itemField, itemStart });
        }
        else
        {
            // Whatever follows overwrites the unwritten item.
            seek (itemField);
        }

        if (! status.moreItems)
            break;
    }

    endBlock (list);
}

// Item entries have a header of id, 4-byte size and kind, with no entry type. Payloads of up to 16
// bytes share one write with it.
void Writer::writeItemEntry (const ElementPath& path, ValueKind kind, const std::uint8_t* payload, std::size_t size)
{
    if (path.empty())
        throw SerializationElementIdError();
    if (size > 0xffffffffu)
        throw SerializationError ("value too large for the stream");

    // Header and payload go to the stream in one write where the payload is small.
    std::uint8_t entry[itemEntryHeaderSize + 16];
    putLittleEndian (entry, path.last(), 4);
    putLittleEndian (entry + 4, size, 4);
    entry[8] = static_cast<std::uint8_t> (kind);
    if (size <= sizeof (entry) - itemEntryHeaderSize)
    {
        if (size > 0)
            std::memcpy (entry + itemEntryHeaderSize, payload, size);
        writeRaw (entry, itemEntryHeaderSize + size);
        return;
    }
    writeRaw (entry, itemEntryHeaderSize);
    writeRaw (payload, size);
}

void Writer::writeItemUInt8 (const ElementPath& path, std::uint8_t value)
{
    writeItemEntry (path, ValueKind::UInt, &value, 1);
}

// Two bytes even for small values, unlike writeSmallUInt16.
void Writer::writeItemUInt16 (const ElementPath& path, std::uint16_t value)
{
    std::uint8_t payload[2];
    putLittleEndian (payload, value, 2);
    writeItemEntry (path, ValueKind::UInt, payload, 2);
}

void Writer::writeItemBool (const ElementPath& path, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    writeItemEntry (path, ValueKind::Bool, &byte, 1);
}

void Writer::writeItemBytes (const ElementPath& path, const juce::MemoryBlock& bytes)
{
    if (path.empty())
        throw SerializationElementIdError();

    // Written without an intermediate copy: nested streams can be large.
    PayloadBuffer<16> head;
    appendCountedLength (head, bytes.getSize());
    // The entry's size covers the counted length as well as the bytes, so the limit is tested on
    // the sum.
    const auto total = head.size() + bytes.getSize();
    if (total > 0xffffffffu)
        throw SerializationError ("value too large for the stream");

    std::uint8_t header[itemEntryHeaderSize];
    putLittleEndian (header, path.last(), 4);
    putLittleEndian (header + 4, total, 4);
    header[8] = static_cast<std::uint8_t> (ValueKind::CountedBytes);
    writeRaw (header, sizeof (header));
    writeRaw (head.data(), head.size());
    writeRaw (bytes.getData(), bytes.getSize());
}

void Writer::writeItemByteArray (const ElementPath& path, ByteView bytes)
{
    writeItemEntry (path, ValueKind::Bytes, bytes.data, bytes.size);
}
} // namespace ksl
