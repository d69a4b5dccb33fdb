#pragma once

// Byte-level vocabulary of the "kvst" tagged stream: entry types, value kinds, element ids, the
// header check byte and element paths. Shared by the writer, the reader and the element map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "serialization/KslHash.h"

namespace ksl
{
enum class EntryType : std::uint8_t
{
    Element = 0x00,
    SmallValue = 0x10,
    SizedValue = 0x11,
    List = 0x18,
    TupleArray = 0x20,
    Opaque = 0x30
};

enum class ValueKind : std::uint8_t
{
    Bool = 0x00,
    Int = 0x01,
    UInt = 0x02,
    Float = 0x03,
    Enum = 0x04,
    String = 0x10,
    Pair = 0x11,
    Bytes = 0x13,
    UInt16 = 0x14,
    IntPair = 0x80,
    CountedBytes = 0x81
};

constexpr bool isKnownEntryType (std::uint8_t type) noexcept
{
    switch (type)
    {
        case 0x00:
        case 0x10:
        case 0x11:
        case 0x18:
        case 0x20:
        case 0x30: return true;
        default: return false;
    }
}

// Bytes an entry's header occupies, id and type byte included.
constexpr int entryHeaderSize (EntryType type) noexcept
{
    switch (type)
    {
        case EntryType::Element: return 14;
        case EntryType::SmallValue: return 7;
        case EntryType::SizedValue: return 10;
        default: return 13;
    }
}

constexpr std::array<char, 4> streamMagic { 'k', 'v', 's', 't' };

// Magic plus the root element's header; the root payload starts at this offset.
constexpr int streamHeadSize = 18;

// Size of a compact list item entry's header: id, payload size and kind.
constexpr int itemEntryHeaderSize = 9;

// Element ids are the FNV-1a 32-bit hash of the name's UTF-8 bytes; names are never stored.
constexpr std::uint32_t elementId (std::string_view name) noexcept { return fnv1a32 (name); }

// Damage detector over the 13 header bytes of an element (id, type, size, in stream order).
std::uint8_t checkByte (const std::uint8_t* headerBytes, std::size_t count = 13) noexcept;
std::uint8_t checkByte (std::uint32_t id, std::uint8_t type, std::uint64_t payloadSize) noexcept;

// Up to 16 ids naming an element (or a value) through nested elements: the leading ids are
// elements, the last names the target.
class ElementPath
{
public:
    static constexpr int maxDepth = 16;

    ElementPath() noexcept = default;
    ElementPath (std::uint32_t id) noexcept; // NOLINT: a single id is the common path
    ElementPath (std::initializer_list<std::uint32_t> path);

    void append (std::uint32_t id);

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    std::uint32_t operator[] (int index) const noexcept { return ids[(std::size_t) index]; }
    std::uint32_t last() const noexcept { return count > 0 ? ids[(std::size_t) count - 1] : 0; }

    // The first n ids of this path.
    ElementPath prefix (int n) const noexcept;

private:
    std::array<std::uint32_t, maxDepth> ids {};
    std::uint8_t count = 0;
};
} // namespace ksl
