/*
 * Drives the ksl reader and the element map over one input held in memory. exerciseReader opens
 * the root and passes it to exerciseElement, which lists the entries and then makes the reads that
 * suit each entry's type. It recurses into child elements and, through list items, into byte
 * values that may be streams themselves. Reads run inside attempt, so a rejected one does not end
 * the walk. exerciseElementMap stands apart: it rewrites the input twice and returns whether the
 * two results agree.
 */
#pragma once

// What the fuzz targets do with one input, shared with the core tests that replay the seed
// corpus and every regression case. Any ksl::SerializationError is an accepted outcome; anything
// else escaping (a crash, another exception, a sanitizer report) is a fault.

#include "serialization/Ksl.h"

#include <cstring>
#include <vector>

namespace lurvex::fuzz
{
namespace detail
{
// Depth limits the opening of child elements only. The root is 0, so the deepest child opened is
// at 32; a nested stream found there still starts at 33, and only maxNestedStreams stops that
// chain.
constexpr int maxElementDepth = 32;
constexpr int maxNestedStreams = 4;
constexpr std::size_t maxEntriesPerElement = 256;

template <typename Fn>
void attempt (Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const ksl::SerializationError&)
    {
    }
}

// Declared ahead because the walk is mutually recursive: element to list item to nested stream and
// back to element.
inline void exerciseElement (const ksl::Reader& reader, int depth, int nesting);

inline void exerciseNestedStream (const juce::MemoryBlock& block, int depth, int nesting)
{
    if (nesting >= maxNestedStreams || block.getSize() < (std::size_t) ksl::streamHeadSize)
        return;
    // The stream refers to the block without copying it, so the block must outlive the walk below.
    juce::MemoryInputStream in (block, false);
    attempt ([&] {
        const ksl::Reader nested (in);
        exerciseElement (nested, depth + 1, nesting + 1);
    });
}

inline void exerciseItem (const ksl::ListItem& item, int depth, int nesting)
{
    // Each entry goes through all the item reads whatever it holds, so reads of the wrong type are
    // tried as well as the right one.
    for (std::size_t i = 0; i < item.getNumEntries() && i < maxEntriesPerElement; ++i)
    {
        const auto id = item.getEntryId (i);
        attempt ([&] { item.readItemUInt8 (id, 0); });
        attempt ([&] { item.readItemUInt16 (id, 0); });
        attempt ([&] { item.readItemBool (id, false); });
        attempt ([&] {
            std::array<std::uint8_t, 128> table {};
            item.readItemByteArray (id, table);
        });
        attempt ([&] { exerciseNestedStream (item.readItemBytes (id, {}), depth, nesting); });
    }
    // An id not taken from the item, to run the lookup of an entry that is normally absent.
    attempt ([&] { item.readItemUInt8 (0xdeadbeef, 0); });
}

inline void exerciseValue (const ksl::Reader& r, std::uint32_t id)
{
    attempt ([&] { r.readBoolProperty (id, false); });
    attempt ([&] { r.readEnumProperty (id, 0); });
    attempt ([&] { r.readUInt8 (id, 0); });
    attempt ([&] { r.readIntProperty (id, 0); });
    attempt ([&] { r.readSmallUInt16 (id, 0); });
    attempt ([&] { r.readSmallUInt32 (id, 0); });
    attempt ([&] { r.readString (id, {}); });
    attempt ([&] { r.readDouble (id, 0.0); });
    attempt ([&] { r.readUInt16 (id, 0); });
    attempt ([&] { r.readIntPair (id, {}); });
    attempt ([&] { r.readPairInt32 (id, {}); });
    attempt ([&] { r.readBytePair (id, {}); });
    attempt ([&] {
        std::array<std::uint8_t, 3> tags {};
        r.readBytes (id, tags);
        std::array<std::uint8_t, 128> table {};
        r.readByteArray (id, table);
    });
    attempt ([&] { r.hasProperty (id); });
}

inline void exerciseElement (const ksl::Reader& reader, int depth, int nesting)
{
    // Kept outside the attempt: if the enumeration throws part way, the entries gathered so far
    // are still read below.
    std::vector<ksl::EntryInfo> entries;
    attempt ([&] {
        reader.forEachEntry ([&] (const ksl::EntryInfo& e) {
            entries.push_back (e);
            // True ends the enumeration. The test follows the push, so an element with 300 entries
            // yields the first 256.
            return entries.size() >= maxEntriesPerElement;
        });
    });

    for (const auto& entry : entries)
    {
        switch (entry.type)
        {
            case ksl::EntryType::Element:
                attempt ([&] { reader.hasElement (entry.id); });
                if (depth < maxElementDepth)
                    attempt ([&] { exerciseElement (reader.openElement (entry.id), depth + 1, nesting); });
                attempt ([&] { reader.hasElement ({ entry.id, entry.id }); });
                break;
            case ksl::EntryType::SmallValue:
            case ksl::EntryType::SizedValue:
                exerciseValue (reader, entry.id);
                break;
            case ksl::EntryType::List:
                // exerciseItem catches its own rejected reads, so one bad value does not cut off
                // the items after it.
                attempt ([&] { reader.readList (entry.id, [&] (ksl::ListItem& item) { exerciseItem (item, depth, nesting); }); });
                break;
            case ksl::EntryType::TupleArray:
                attempt ([&] { reader.readTupleArray (entry.id, [] (std::size_t, const std::array<std::uint8_t, 3>&) {}); });
                // The same entry again with another tuple shape, a 16-bit and a 32-bit value
                // instead of three bytes, so a requested layout that differs from the stored one
                // is tried too.
                attempt ([&] { reader.readTupleArray<std::tuple<std::int16_t, std::uint32_t>> (entry.id, [] (std::size_t, const auto&) {}); });
                break;
            case ksl::EntryType::Opaque:
                break;
        }
    }
    attempt ([&] { reader.findEntry (0xdeadbeef); });
}
} // namespace detail

// Reads everything the input holds through every read operation.
inline void exerciseReader (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    detail::attempt ([&] {
        const ksl::Reader reader (in);
        detail::exerciseElement (reader, 0, 0);
    });
}

// Rewrites the input through an element map. Returns false when a rewrite breaks its promise:
// the stated size must match what is written, and what is written must be a stream that both
// the element map and the reader accept and that a second rewrite leaves unchanged.
inline bool exerciseElementMap (const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint32_t genreTags = 0x0630d5c9;

    juce::MemoryInputStream in (data, size, false);
    juce::MemoryOutputStream first;
    try
    {
        ksl::ElementMap map (in, first);
        // Has its own attempt so that an input the replacement rejects still goes on to the size
        // and rewrite checks.
        detail::attempt ([&] { map.replaceBytes (genreTags, { 1, 2, 3 }); });
        const auto expected = map.computeSize();
        // The map does not write these four bytes, so the caller does and adds them to the stated
        // size: a computeSize of 20 must leave 24 bytes in the buffer.
        first.write ("kvst", 4);
        map.writeTo();
        if (first.getDataSize() != expected + 4)
            return false;
    }
    catch (const ksl::SerializationError&)
    {
        return true;
    }

    juce::MemoryOutputStream second;
    try
    {
        juce::MemoryInputStream again (first.getData(), first.getDataSize(), false);
        ksl::ElementMap map (again, second);
        second.write ("kvst", 4);
        map.writeTo();

        juce::MemoryInputStream check (first.getData(), first.getDataSize(), false);
        const ksl::Reader reader (check);
    }
    catch (const ksl::SerializationError&)
    {
        // The same exception that passes above is a failure here, because these bytes are the
        // map's own output and not the input.
        return false;
    }

    // Sizes are compared first, so memcmp never reads past the shorter buffer.
    return second.getDataSize() == first.getDataSize()
        && std::memcmp (second.getData(), first.getData(), first.getDataSize()) == 0;
}
} // namespace lurvex::fuzz
