#pragma once

// Writes a "kvst" tagged stream in one forward pass: an element's header is written with
// placeholders when it is opened and patched by seeking back when it is closed.

#include "serialization/KslDetail.h"
#include "serialization/KslErrors.h"
#include "serialization/KslFormat.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ksl
{
// What a list item generator reports after each call.
struct ListItemStatus
{
    constexpr ListItemStatus (bool moreItemsFollow, bool itemWasWritten) noexcept
        : moreItems (moreItemsFollow), written (itemWasWritten) {}
    constexpr ListItemStatus (std::pair<bool, bool> flags) noexcept // NOLINT
        : moreItems (flags.first), written (flags.second)
    {}

    bool moreItems;
    bool written;
};

// A read-only run of bytes handed to the byte writers.
struct ByteView
{
    ByteView (const void* bytes, std::size_t count) noexcept
        : data (static_cast<const std::uint8_t*> (bytes)), size (count) {}
    template <std::size_t N>
    ByteView (const std::array<std::uint8_t, N>& bytes) noexcept : data (bytes.data()), size (N)
    {} // NOLINT
    template <std::size_t N>
    ByteView (const std::uint8_t (&bytes)[N]) noexcept : data (bytes), size (N)
    {}                                                 // NOLINT
    ByteView (const juce::MemoryBlock& block) noexcept // NOLINT
        : data (static_cast<const std::uint8_t*> (block.getData())), size (block.getSize())
    {}

    const std::uint8_t* data;
    std::size_t size;
};

namespace SerializationV2Detail
{
// What closing an open element needs to know of it.
struct ElementRecord
{
    std::uint32_t id = 0;
    std::uint8_t type = 0;
    std::int64_t sizeFieldPosition = 0;
    std::int64_t payloadStart = 0;
};

constexpr std::size_t reopenChainCapacity = 16;
} // namespace SerializationV2Detail

class Writer
{
public:
    using ListItemGenerator = std::function<ListItemStatus (Writer&)>;

    // Writes the magic and the root element's header. The stream must be able to seek back.
    explicit Writer (juce::OutputStream& output);

    Writer (Writer&& other) noexcept;
    Writer& operator= (Writer&& other) noexcept;
    Writer (const Writer&) = delete;
    Writer& operator= (const Writer&) = delete;

    // An owning writer closes its element (and the path elements opened with it).
    ~Writer();

    // Opens the element at the end of the path, reopening an element that was closed just before
    // with nothing written since. Closing the returned writer closes every element it opened.
    Writer openElement (const ElementPath& path);
    void closeElement();

    void writeBool (std::uint32_t id, bool value);
    void writeBoolAtPath (const ElementPath& path, bool value);
    void writeEnum (std::uint32_t id, std::uint8_t value);
    void writeEnumAtPath (const ElementPath& path, std::uint8_t value);
    void writeUInt8 (std::uint32_t id, std::uint8_t value);
    void writeUInt8AtPath (const ElementPath& path, std::uint8_t value);
    void writeInt (std::uint32_t id, std::int32_t value);
    void writeIntAtPath (const ElementPath& path, std::int32_t value);
    void writeSmallInt8 (std::uint32_t id, std::int8_t value);
    void writeSmallUInt16 (std::uint32_t id, std::uint16_t value);
    void writeSmallUInt64 (std::uint32_t id, std::uint64_t value);

    void writeString (std::uint32_t id, const juce::String& text);
    void writeString (std::uint32_t id, const char* zeroTerminatedBytes);
    void writeStringAtPath (const ElementPath& path, const juce::String& text);
    void writeBytes (std::uint32_t id, ByteView bytes);
    void writeBytesAtPath (const ElementPath& path, ByteView bytes);
    void writeByteArray (std::uint32_t id, ByteView bytes);

    void writeDouble (std::uint32_t id, double value);
    void writeUInt16 (std::uint32_t id, std::uint16_t value);
    void writeIntPair (std::uint32_t id, juce::Range<int> range);
    void writePair (std::uint32_t id, std::int32_t first, std::int32_t second);
    void writeBytePair (std::uint32_t id, std::uint8_t first, std::uint8_t second);

    // Calls the generator once per item with a writer for the item body, until it reports that
    // no more items follow. An item the generator reports as not written is dropped.
    void writeList (std::uint32_t id, const ListItemGenerator& generator);

    // Writes count records; the generator gets the record index and returns the record's fields
    // as a tuple-like value of integers (std::array, std::tuple, std::pair), written in order.
    template <typename Generator, typename = std::enable_if_t<! std::is_integral_v<std::decay_t<Generator>>>>
    void writeTupleArray (std::uint32_t id, Generator&& generator, std::size_t count)
    {
        const auto block = beginBlock (id, EntryType::TupleArray);
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto record = generator (i);
            SerializationV2Detail::PayloadBuffer<16> bytes;
            std::apply ([&bytes] (const auto&... field) { (SerializationV2Detail::appendField (bytes, field), ...); }, record);
            writeRaw (bytes.data(), bytes.size());
        }
        endBlock (block);
    }

    template <typename Generator, typename = std::enable_if_t<! std::is_integral_v<std::decay_t<Generator>>>>
    void writeTupleArray (std::uint32_t id, std::size_t count, Generator&& generator)
    {
        writeTupleArray (id, std::forward<Generator> (generator), count);
    }

    // Compact entries of the current list item; only the path's last id is used.
    void writeItemUInt8 (const ElementPath& path, std::uint8_t value);
    void writeItemUInt16 (const ElementPath& path, std::uint16_t value);
    void writeItemBool (const ElementPath& path, bool value);
    void writeItemBytes (const ElementPath& path, const juce::MemoryBlock& bytes);
    void writeItemByteArray (const ElementPath& path, ByteView bytes);

private:
    struct Scope;
    struct Block
    {
        std::int64_t sizeField;
        std::int64_t start;
    };

    Writer (Scope* scope, std::unique_ptr<Scope> owned) noexcept;

    template <typename Fn>
    void atPath (const ElementPath& path, Fn&& writeLast)
    {
        if (path.empty())
            throw SerializationElementIdError();
        if (path.size() == 1)
        {
            writeLast (*this, path.last());
            return;
        }
        auto inner = openElement (path.prefix (path.size() - 1));
        writeLast (inner, path.last());
        inner.closeElement();
    }

    Scope& current();
    juce::OutputStream& stream();
    void writeRaw (const void* data, std::size_t size);
    void seek (std::int64_t position);
    std::int64_t position();

    void writeSmallValue (std::uint32_t id, ValueKind kind, const std::uint8_t* payload, std::size_t size);
    void writeSizedValue (std::uint32_t id, ValueKind kind, const std::uint8_t* payload, std::size_t size);
    void writeStringBytes (std::uint32_t id, const char* utf8, std::size_t size);
    void writeItemEntry (const ElementPath& path, ValueKind kind, const std::uint8_t* payload, std::size_t size);

    Block beginBlock (std::uint32_t id, EntryType type);
    void endBlock (const Block& block);

    static std::unique_ptr<Scope> openChild (Scope& parent, std::uint32_t id);
    static void closeScope (Scope& scope);

    Scope* scope = nullptr;
    std::unique_ptr<Scope> owned;
};
} // namespace ksl
