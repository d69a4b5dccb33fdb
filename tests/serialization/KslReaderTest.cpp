/*
 * Checks ksl::Reader against two sources of input: streams written by ksl::Writer, which must read
 * back unchanged, and streams put together byte by byte with ByteBuilder, which can hold odd
 * widths, duplicates and damage. A test typically builds its bytes, wraps them in a StreamFixture
 * and queries f->reader, or the ListItem that readList hands to a callback. The outcomes told
 * apart are a stored value, the caller's default, and an exception whose text errorText returns.
 * The last test compares a reader kept over memory with a fresh one for each lookup.
 */
#include "serialization/KslTestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace ksl_reader_test
{

using namespace ksl::test;
using ksl::ValueKind;

namespace
{
// Distinct ids that are easy to tell apart in a hex dump. idMissing is asked for but never
// written, so it stands for an absent entry in every test.
constexpr std::uint32_t idA = 0x0a0a0a0a, idB = 0x0b0b0b0b, idC = 0x0c0c0c0c, idX = 0x11111111, idY = 0x22222222,
                        idMissing = 0x99999999;

// Takes a complete stream, including its 18-byte head. readerForRoot below takes only the root's
// entries and leaves the head to ByteBuilder::stream.
std::unique_ptr<StreamFixture> readerFor (const Bytes& stream)
{
    return std::make_unique<StreamFixture> (stream);
}

std::unique_ptr<StreamFixture> readerForRoot (const ByteBuilder& rootEntries)
{
    return readerFor (rootEntries.stream());
}
} // namespace

//==============================================================================
TEST (KslReader, StreamHeadIsChecked)
{
    // The undamaged stream. Each damaged case is a copy with one byte changed, so it fails for
    // that byte alone.
    const auto good = writeStream ([] (ksl::Writer& w) { w.writeBool (idX, true); });

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // XOR with a non-zero mask is sure to change the byte. The offsets follow the head: magic at 0
    // to 3, root id at 4 to 7, type at 8, size at 9 to 16, check byte at 17, entries from 18.
    auto damaged = [&] (const char* what, std::size_t offset, std::uint8_t flip) {
        auto bytes = good;
        bytes[offset] ^= flip;
        cases.push_back ({ what, bytes });
    };
    damaged ("magic", 0, 0x20);
    damaged ("root type", 8, 0x10);
    damaged ("check byte off by one bit", 17, 0x01);
    damaged ("size without matching check", 9, 0x01);
    // The head is 18 bytes long, so 17 bytes leave out just the check byte.
    cases.push_back ({ "shorter than the head", Bytes (good.begin(), good.begin() + 17) });
    cases.push_back ({ "empty", {} });

    for (const auto& c : cases)
    {
        // The constructor does the checking and may consume input, so the second attempt gets a
        // stream of its own. The first attempt proves the message, the second the exception type.
        juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ (errorText ([&] { ksl::Reader reader (in); }), "wrong format structure") << c.what;
        juce::MemoryInputStream in2 (c.bytes.data(), c.bytes.size(), false);
        EXPECT_THROW (ksl::Reader reader (in2), ksl::SerializationFormatError) << c.what;
    }
}

TEST (KslReader, RootIdIsNotCheckedButCoveredByTheCheckByte)
{
    ByteBuilder stream;
    // Size 8 is one small entry: four id bytes, type, size, kind and one value byte. The check
    // byte is computed over the id 0x1234 as well, so a root id other than 0 is accepted as long
    // as the check byte includes it.
    stream.text ("kvst").u32 (0x1234).u8 (0).u64 (8).u8 (ksl::checkByte (0x1234, 0, 8)).small (idX, ValueKind::UInt, { 5 });
    auto f = readerFor (stream.bytes);
    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 5);
}

TEST (KslReader, OneElementExampleReadsBack)
{
    // From the left: magic, root id 0, type 0, size 0x16 = 22 and check 0x1f; an element header of
    // 14 bytes with size 8 and check 0xd9; a property of 8 bytes with type 0x10, size 1, kind 0
    // and value 1. The 14 and 8 bytes add up to the root's 22.
    auto f = readerFor (fromHex ("6b767374 00000000 00 1600000000000000 1f 6b5f07b3 00 0800000000000000 d9 1bf9a830 10 01 00 01"));
    const auto riff = f->reader.openElement (ksl::elementId ("sequencer-0"));
    EXPECT_TRUE (riff.readBoolProperty (ksl::elementId ("infinityActive"), false));
    EXPECT_TRUE (f->reader.hasElement (ksl::elementId ("sequencer-0")));
    // An id that is present but belongs to a property is no element, and the query answers false
    // instead of throwing.
    EXPECT_FALSE (riff.hasElement (ksl::elementId ("infinityActive")));
    EXPECT_TRUE (riff.hasProperty (ksl::elementId ("infinityActive")));
}

TEST (KslReader, EveryValueKindRoundTrips)
{
    // The zero in the middle would cut the value short if it were handled as text.
    const std::uint8_t genres[3] = { 4, 0, 67 };
    std::array<std::uint8_t, 128> table {};
    // The product is cut to eight bits: i = 85 gives 255 and i = 86 gives 2.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = (std::uint8_t) (i * 3);
    // The dash takes three UTF-8 bytes and the last character four, so a mix-up of character count
    // and byte count would show.
    const juce::String text (juce::CharPointer_UTF8 ("Bass \xe2\x80\x94 Riff \xf0\x9f\x8e\xb8"));

    // Values on both sides of the one-byte and two-byte signed limits, such as 127 and 128 or
    // -32768 and -32769. A reader that did not extend the sign would return 255 for a one-byte -1.
    const std::int32_t ints[] = { 0, 1, -1, 127, -128, 128, -129, 32767, -32768, 32768, -32769, 40000,
                                  std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min() };
    // The last value is the largest that readSmallUInt32 can return, although the writer call
    // takes 64 bits.
    const std::uint64_t smallUInts[] = { 0, 255, 256, 65535, 65536, 0xffffffffu };

    const auto bytes = writeStream ([&] (ksl::Writer& w) {
        w.writeBool (1, true);
        w.writeBool (2, false);
        w.writeEnum (3, 13);
        w.writeUInt8 (4, 255);
        for (std::size_t i = 0; i < std::size (ints); ++i)
            w.writeInt (100 + (std::uint32_t) i, ints[i]);
        w.writeSmallInt8 (5, -3);
        w.writeSmallUInt16 (6, 255);
        w.writeSmallUInt16 (7, 300);
        for (std::size_t i = 0; i < std::size (smallUInts); ++i)
            w.writeSmallUInt64 (200 + (std::uint32_t) i, smallUInts[i]);
        w.writeString (8, text);
        w.writeString (9, "Lurvex 4");
        w.writeBytes (10, genres);
        w.writeByteArray (11, table);
        w.writeDouble (12, 0.25);
        w.writeUInt16 (13, 0x1fff);
        w.writeIntPair (14, { -5, 900 });
        w.writePair (15, 90, 70);
        w.writeBytePair (16, 3, 31);
    });

    auto f = readerFor (bytes);
    const auto& r = f->reader;
    // The defaults passed to the reads below differ from the stored values, so a read that missed
    // its entry and fell back would fail.
    EXPECT_TRUE (r.readBoolProperty (1, false));
    EXPECT_FALSE (r.readBoolProperty (2, true));
    EXPECT_EQ (r.readEnumProperty (3, 0), 13);
    EXPECT_EQ (r.readUInt8 (4, 0), 255);
    for (std::size_t i = 0; i < std::size (ints); ++i)
        EXPECT_EQ (r.readIntProperty (100 + (std::uint32_t) i, 12345), ints[i]);
    // A read need not be the twin of the call that wrote the value: readIntProperty reads what
    // writeSmallInt8 stored, and readSmallUInt32 below what writeSmallUInt64 stored.
    EXPECT_EQ (r.readIntProperty (5, 0), -3);
    EXPECT_EQ (r.readSmallUInt16 (6, 0), 255);
    EXPECT_EQ (r.readSmallUInt16 (7, 0), 300);
    for (std::size_t i = 0; i < std::size (smallUInts); ++i)
        EXPECT_EQ (r.readSmallUInt32 (200 + (std::uint32_t) i, 7), smallUInts[i]);
    EXPECT_EQ (r.readString (8, {}), text);
    EXPECT_EQ (r.readString (9, {}), "Lurvex 4");
    EXPECT_EQ (r.readStringAtPath (9, {}), "Lurvex 4");

    std::uint8_t genresRead[3] {};
    EXPECT_TRUE (r.readBytes (10, genresRead));
    EXPECT_EQ (Bytes (genresRead, genresRead + 3), Bytes ({ 4, 0, 67 }));
    std::array<std::uint8_t, 128> tableRead {};
    EXPECT_TRUE (r.readByteArray (11, tableRead));
    EXPECT_EQ (tableRead, table);

    EXPECT_EQ (r.readDouble (12, 1.0), 0.25);
    EXPECT_EQ (r.readUInt16 (13, 0), 0x1fff);
    EXPECT_EQ (r.readIntPair (14, {}), juce::Range<int> (-5, 900));
    EXPECT_EQ (r.readPairInt32 (15, {}), std::make_pair (90, 70));
    EXPECT_EQ (r.readBytePair (16, {}), std::make_pair (std::uint8_t (3), std::uint8_t (31)));
}

TEST (KslReader, OptionalReadsKeepTheCurrentValueWhenMissingOrOfAnotherKind)
{
    ByteBuilder entries;
    // idY holds eight bytes, enough for a double or an int pair, so it is the kind and not the
    // size that has to turn those reads away.
    entries.small (idX, ValueKind::UInt, { 1 })                    // a UInt where other kinds are asked
        .sized (idY, ValueKind::Bytes, { 1, 2, 3, 4, 5, 6, 7, 8 }) // Bytes where sized kinds are asked
        .element (idA, {});
    auto f = readerForRoot (entries);
    const auto& r = f->reader;

    // None of these ids carries a kind that the reads in this loop accept, and idA is not a
    // property at all. A mismatch counts like a missing entry: the default comes back and nothing
    // is thrown.
    for (const auto id : { idX, idY, idA, idMissing })
    {
        EXPECT_TRUE (r.readBoolProperty (id, true));
        EXPECT_EQ (r.readEnumProperty (id, 7), 7);
        EXPECT_EQ (r.readIntProperty (id, -7), -7);
        EXPECT_EQ (r.readString (id, "keep"), "keep");
        EXPECT_EQ (r.readDouble (id, 2.5), 2.5);
        EXPECT_EQ (r.readUInt16 (id, 9), 9);
        EXPECT_EQ (r.readIntPair (id, { 1, 3 }), juce::Range<int> (1, 3));
        EXPECT_EQ (r.readPairInt32 (id, { 4, 5 }), std::make_pair (4, 5));
    }
    // idX is left out because a UInt is what these three reads look for; they would return its
    // value 1.
    for (const auto id : { idY, idA, idMissing })
    {
        EXPECT_EQ (r.readUInt8 (id, 42), 42);
        EXPECT_EQ (r.readSmallUInt16 (id, 300), 300);
        EXPECT_EQ (r.readSmallUInt32 (id, 70000), 70000u);
    }

    // A refused readBytes returns false and leaves the destination as it was. idY is not tried
    // here, since it is of kind Bytes and would be read.
    std::uint8_t untouched[3] = { 9, 9, 9 };
    EXPECT_FALSE (r.readBytes (idX, untouched));
    EXPECT_FALSE (r.readBytes (idMissing, untouched));
    EXPECT_EQ (Bytes (untouched, untouched + 3), Bytes ({ 9, 9, 9 }));
}

TEST (KslReader, StoredSizesAgainstFieldWidths)
{
    // A stored width beyond the field throws, while an empty value or an unused narrower width
    // keeps the default: for a 32-bit int, three bytes give back 77 and five bytes throw. Doubles
    // and int pairs are stricter and also throw when four bytes are stored where eight are needed.
    ByteBuilder entries;
    entries.small (1, ValueKind::Bool, { 0, 1 }) // first byte decides
        .small (2, ValueKind::Bool, {})          // nothing to read
        .small (3, ValueKind::Int, { 0xff, 0x7f })
        .small (4, ValueKind::Int, { 0xff, 0xff })
        .small (5, ValueKind::Int, { 1, 2, 3 }) // a width the writer never uses
        .small (6, ValueKind::Int, { 1, 2, 3, 4, 5 })
        .small (7, ValueKind::Enum, { 1, 0, 0, 0 })
        .small (8, ValueKind::UInt, { 1, 0 })
        .small (9, ValueKind::UInt, {})
        .small (10, ValueKind::UInt, { 1, 2, 3 })
        .sized (11, ValueKind::Float, { 0, 0, 0x80, 0x3f }) // binary32
        .sized (12, ValueKind::IntPair, { 1, 0, 0, 0, 2, 0, 0, 0, 0xee })
        .sized (13, ValueKind::IntPair, { 1, 0, 0, 0 })
        .sized (14, ValueKind::Pair, { 1, 2 })
        .sized (15, ValueKind::UInt16, { 1, 2, 3 })
        .small (16, ValueKind::UInt, { 1, 2, 3, 4, 5 })
        .sized (17, ValueKind::Pair, { 1, 0, 0, 0, 2, 0, 0, 0 });
    auto f = readerForRoot (entries);
    const auto& r = f->reader;

    EXPECT_FALSE (r.readBoolProperty (1, true));
    EXPECT_TRUE (r.readBoolProperty (2, true));
    EXPECT_FALSE (r.readBoolProperty (2, false));
    // Little-endian and signed: ff 7f is 0x7fff = 32767, and ff ff in the next line is -1.
    EXPECT_EQ (r.readIntProperty (3, 0), 32767);
    EXPECT_EQ (r.readIntProperty (4, 0), -1);
    EXPECT_EQ (r.readIntProperty (5, 77), 77);
    EXPECT_EQ (r.readSmallUInt16 (8, 0), 1);
    EXPECT_EQ (r.readUInt8 (9, 6), 6);
    // Three bytes would fit into 32 bits but are not a width in use, so the default comes back.
    // The same entry throws for the 16-bit read below.
    EXPECT_EQ (r.readSmallUInt32 (10, 5), 5u);
    // Nine bytes are stored; the first eight give 1 and 2, and the trailing 0xee is ignored.
    EXPECT_EQ (r.readIntPair (12, {}), juce::Range<int> (1, 2));
    // Two bytes are too few for two 32-bit numbers. This read then keeps the default, unlike
    // readIntPair below, which throws for a short value.
    EXPECT_EQ (r.readPairInt32 (14, { 7, 7 }), std::make_pair (7, 7));

    // The reads are stored as functions because each runs twice below, once for the message and
    // once for the exception type. They refer to r, so f has to outlive the table.
    const std::pair<const char*, std::function<void()>> tooWide[] = {
        { "int of 5 bytes", [&] { r.readIntProperty (6, 0); } },
        { "enum of 4 bytes", [&] { r.readEnumProperty (7, 0); } },
        { "uint8 of 2 bytes", [&] { r.readUInt8 (8, 0); } },
        { "uint16 of 3 bytes", [&] { r.readSmallUInt16 (10, 0); } },
        { "double of 4 bytes", [&] { r.readDouble (11, 0); } },
        { "int pair of 4 bytes", [&] { r.readIntPair (13, {}); } },
        { "sized uint16 of 3 bytes", [&] { r.readUInt16 (15, 0); } },
        { "uint32 of 5 bytes", [&] { r.readSmallUInt32 (16, 0); } },
        { "byte pair of 8 bytes", [&] { r.readBytePair (17, {}); } },
    };
    for (const auto& [what, read] : tooWide)
    {
        EXPECT_EQ (errorText (read), "wrong property size") << what;
        EXPECT_THROW (read(), ksl::SerializationElementTypeError) << what;
    }
}

TEST (KslReader, FirstOfTwoEntriesWithOneIdWins)
{
    ByteBuilder first;
    first.small (idX, ValueKind::UInt, { 1 });
    ByteBuilder second;
    second.small (idX, ValueKind::UInt, { 2 });

    ByteBuilder entries;
    // The first entry has to win for properties and for elements alike: 10 over 20, and the
    // element holding 1 over the one holding 2. Elements with one id are not merged.
    entries.small (idX, ValueKind::UInt, { 10 }).small (idX, ValueKind::UInt, { 20 }).element (idA, first.bytes).element (idA, second.bytes);
    auto f = readerForRoot (entries);

    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 10);
    EXPECT_EQ (f->reader.openElement (idA).readUInt8 (idX, 0), 1);
    // The 18 bytes of the head and the 7 header bytes of a small entry put the first payload at
    // 25; that of the second idX would be at 33.
    EXPECT_EQ (f->reader.findEntry (idX)->payloadPosition, 18 + 7);
}

TEST (KslReader, StructureQueriesAndTheirErrors)
{
    // Builds root { idA { idB { idX = true }, idY = 3 }, idX = 1 }. idX occurs at two levels, so a
    // path has to be followed to the right element to get the right answer.
    ByteBuilder inner;
    inner.small (idX, ValueKind::Bool, { 1 });
    ByteBuilder a;
    a.element (idB, inner.bytes).small (idY, ValueKind::UInt, { 3 });
    ByteBuilder entries;
    entries.element (idA, a.bytes).small (idX, ValueKind::UInt, { 1 });
    auto f = readerForRoot (entries);
    const auto& r = f->reader;

    EXPECT_TRUE (r.hasElement (idA));
    EXPECT_TRUE (r.hasElement ({ idA, idB }));
    EXPECT_FALSE (r.hasElement (idX));
    EXPECT_FALSE (r.hasElement (idMissing));
    EXPECT_FALSE (r.hasProperty (idA));
    EXPECT_TRUE (r.hasProperty (idX));
    EXPECT_TRUE (r.hasProperty ({ idA, idY }));
    EXPECT_TRUE (r.openElement ({ idA, idB }).readBoolProperty (idX, false));
    // Depth 1 picks the second id of the path and looks it up directly in the root; idMissing at
    // depth 0 is not looked up.
    EXPECT_TRUE (r.openElementAtDepth ({ idMissing, idA }, 1).hasElement (idB));
    EXPECT_TRUE (r.readStringAtPath ({ idA, idMissing }, "d") == "d");

    EXPECT_EQ (errorText ([&] { r.openElement (idMissing); }), "element not found");
    EXPECT_EQ (errorText ([&] { r.openElement ({ idA, idMissing }); }), "element not found");
    EXPECT_EQ (errorText ([&] { r.openElement (idX); }), "element type error");
    // Only the last id of a query may be absent. Here the parent is missing, and in the next line
    // it is a property, so the query throws instead of returning false.
    EXPECT_EQ (errorText ([&] { r.hasElement ({ idMissing, idB }); }), "element not found");
    EXPECT_EQ (errorText ([&] { r.hasProperty ({ idX, idB }); }), "element type error");
    EXPECT_EQ (errorText ([&] { r.openElement (ksl::ElementPath()); }), "wrong element id");
    // Lists and tuple arrays have no default to return, so unlike property reads they throw for a
    // missing id and for an entry of another type.
    EXPECT_EQ (errorText ([&] { r.readList (idMissing, [] (ksl::ListItem&) {}); }), "element not found");
    EXPECT_EQ (errorText ([&] { r.readList (idA, [] (ksl::ListItem&) {}); }), "element type error");
    EXPECT_EQ (errorText ([&] { r.readTupleArray (idMissing, [] (std::size_t, const auto&) {}); }), "element not found");
    EXPECT_EQ (errorText ([&] { r.readTupleArray (idX, [] (std::size_t, const auto&) {}); }), "element type error");
}

TEST (KslReader, UnknownEntryTypeStopsOnlySearchesThatReachIt)
{
    ByteBuilder entries;
    // The reader does not know type byte 0x40, so it cannot tell where this entry ends and idY
    // begins. The walk to idX stops before it and succeeds; those for idY and idMissing run into
    // it and throw.
    entries.small (idX, ValueKind::UInt, { 1 }).u32 (idA).u8 (0x40).u64 (0).small (idY, ValueKind::UInt, { 2 });
    auto f = readerForRoot (entries);

    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 1);
    EXPECT_EQ (errorText ([&] { f->reader.readUInt8 (idY, 0); }), "element type error");
    EXPECT_EQ (errorText ([&] { f->reader.findEntry (idMissing); }), "element type error");
}

TEST (KslReader, OpaqueEntriesAreSteppedOver)
{
    ByteBuilder entries;
    // An opaque block is a known type with a stated size, so the walk can pass its five bytes and
    // go on to idX. findEntry still reports the block itself.
    entries.block (idA, ksl::EntryType::Opaque, { 1, 2, 3, 4, 5 }).small (idX, ValueKind::UInt, { 9 });
    auto f = readerForRoot (entries);
    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 9);
    EXPECT_EQ (f->reader.findEntry (idA)->type, ksl::EntryType::Opaque);
}

//==============================================================================
TEST (KslReader, ListItemsRoundTrip)
{
    struct Note
    {
        std::uint16_t start, length;
        std::uint8_t pitch;
        bool tail, locked;
    };
    // Start reaches both ends of its 16-bit range and pitch has 0 and 127. The two flags differ in
    // the first two notes, so swapped ids would show.
    const std::vector<Note> notes = { { 0, 100, 60, false, true }, { 3200, 50, 127, true, false }, { 65535, 1, 0, false, false } };
    // The length is given because the first byte is zero. The content includes the stream magic,
    // which has to pass through as plain data.
    const juce::MemoryBlock blob ("\x00\x01\x02kvst", 7);

    const auto bytes = writeStream ([&] (ksl::Writer& w) {
        // The callback writes one item per call, and the first status field says whether another
        // follows. next has already moved on by then, so three notes give true, true, false. The
        // list needs at least one note, as notes is indexed before the status can end it.
        std::size_t next = 0;
        w.writeList (idA, [&] (ksl::Writer& item) {
            const auto& n = notes[next++];
            item.writeItemUInt16 (1, n.start);
            item.writeItemUInt16 (2, n.length);
            item.writeItemUInt8 (3, n.pitch);
            item.writeItemBool (4, n.tail);
            item.writeItemBool (5, n.locked);
            item.writeItemBytes (6, blob);
            return ksl::ListItemStatus { next < notes.size(), true };
        });
    });

    auto f = readerFor (bytes);
    std::vector<Note> read;
    f->reader.readList (idA, [&] (ksl::ListItem& item) {
        EXPECT_EQ (item.getNumEntries(), 6u);
        read.push_back ({ item.readItemUInt16 (1, 0), item.readItemUInt16 (2, 0), item.readItemUInt8 (3, 0),
                          item.readItemBool (4, true), item.readItemBool (5, false) });
        EXPECT_EQ (item.readItemBytes (6, {}), blob);
        EXPECT_EQ (item.readItemUInt8 (idMissing, 77), 77);
    });

    ASSERT_EQ (read.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (read[i].start, notes[i].start);
        EXPECT_EQ (read[i].length, notes[i].length);
        EXPECT_EQ ((int) read[i].pitch, (int) notes[i].pitch);
        EXPECT_EQ (read[i].tail, notes[i].tail);
        EXPECT_EQ (read[i].locked, notes[i].locked);
    }
}

TEST (KslReader, ListItemLookupIsTheSameLinearOrSorted)
{
    // Seven entries are scanned, eight go through the sorted index; both find the first of two
    // entries with one id, skip unknown ids and fall back to the default.
    for (const int entries : { 7, 8, 20 })
    {
        ByteBuilder body;
        // Writes the ids in falling order, so an index cannot rely on the stored order being
        // sorted. With the duplicate below, the item holds exactly the wanted number of entries:
        // for 7, the ids 1006 down to 1001 make six, and 1003 comes once more.
        for (int i = entries - 1; i >= 1; --i)
            body.item (1000 + (std::uint32_t) i, ValueKind::UInt, { (std::uint8_t) i });
        body.item (1003, ValueKind::UInt, { 99 }); // a later duplicate of id 1003
        ByteBuilder root;
        root.list (idA, { body.bytes });

        auto f = readerForRoot (root);
        int calls = 0;
        f->reader.readList (idA, [&] (ksl::ListItem& item) {
            ++calls;
            // For i = 3 the first entry holds 3 and the later duplicate 99, so a sorted index has
            // to keep the stored order among equal ids.
            for (int i = 1; i < entries; ++i)
                EXPECT_EQ (item.readItemUInt8 (1000 + (std::uint32_t) i, 0), i) << entries << " entries, id " << i;
            // One id below and one above all stored ids, the two ends where a search in a sorted
            // index could run out of range.
            EXPECT_EQ (item.readItemUInt8 (999, 5), 5);
            EXPECT_EQ (item.readItemUInt8 (5000, 6), 6);
        });
        // The expectations sit inside the callback, so without this count a list that delivered no
        // item would pass.
        EXPECT_EQ (calls, 1);
    }
}

TEST (KslReader, ListCallbacksMayReadAsLittleAsTheyLike)
{
    ByteBuilder item1, item2, item3;
    // The callback reads only id 1 and leaves two entries of this item unread. The next item has
    // to be found from the stated item size, not from where the callback stopped reading.
    item1.item (1, ValueKind::UInt, { 1 }).item (2, ValueKind::CountedBytes, { 1, 3, 7, 7, 7 }).item (3, ValueKind::UInt, { 3 });
    item2.item (1, ValueKind::UInt, { 2 });
    ByteBuilder root;
    root.list (idA, { item1.bytes, item2.bytes, item3.bytes }).list (idB, {});
    auto f = readerForRoot (root);

    std::vector<int> firsts;
    f->reader.readList (idA, [&] (ksl::ListItem& item) { firsts.push_back (item.readItemUInt8 (1, 0)); });
    // item3 has no entries but is still delivered, and its read gives the default 0. The list idB
    // below has no items and makes no call.
    EXPECT_EQ (firsts, std::vector<int> ({ 1, 2, 0 }));

    int calls = 0;
    f->reader.readList (idB, [&] (ksl::ListItem&) { ++calls; });
    EXPECT_EQ (calls, 0);
}

TEST (KslReader, ItemReadsCheckTheirWidths)
{
    ByteBuilder body;
    body.item (1, ValueKind::UInt, { 1, 0 }).item (2, ValueKind::UInt, { 1, 2, 3 }).item (3, ValueKind::UInt, { 5 }).item (4, ValueKind::Bool, {}).item (5, ValueKind::Bool, { 0, 1 }).item (6, ValueKind::UInt, {});
    ByteBuilder root;
    root.list (idA, { body.bytes });
    auto f = readerForRoot (root);

    f->reader.readList (idA, [&] (ksl::ListItem& item) {
        EXPECT_EQ (errorText ([&] { item.readItemUInt8 (1, 0); }), "wrong property size");
        // An empty UInt throws in a list item, while readUInt8 on an element keeps the default for
        // the same stored value.
        EXPECT_EQ (errorText ([&] { item.readItemUInt8 (6, 0); }), "wrong property size");
        EXPECT_EQ (errorText ([&] { item.readItemUInt16 (2, 0); }), "wrong property size");
        EXPECT_EQ (item.readItemUInt16 (1, 0), 1);
        EXPECT_EQ (item.readItemUInt16 (3, 0), 5); // format-1 notes store one byte
        EXPECT_TRUE (item.readItemBool (4, true));
        EXPECT_FALSE (item.readItemBool (5, true));
        EXPECT_EQ (errorText ([&] { item.readItemBool (ksl::ElementPath(), true); }), "wrong element id");
        EXPECT_EQ (item.readItemUInt8 ({ idMissing, 3 }, 0), 5); // only the last id counts
    });
}

TEST (KslReader, ItemByteTablesAndNestedStreams)
{
    std::array<std::uint8_t, 128> table {};
    // Only the first and last bytes are non-zero, so a table that was cut short or shifted by one
    // byte would not compare equal.
    table[0] = 1;
    table[127] = 2;

    juce::MemoryOutputStream nestedOut (256);
    {
        // The block ends the nested writer before its bytes are taken, so nothing can be written
        // after the copy.
        ksl::Writer nested (nestedOut);
        nested.openElement (ksl::elementId ("sequencer-3")).writeUInt8 (idX, 42);
    }
    const auto nested = nestedOut.getMemoryBlock();

    const auto bytes = writeStream ([&] (ksl::Writer& w) {
        w.writeList (idA, [&] (ksl::Writer& item) {
            item.writeItemUInt8 (ksl::elementId ("index"), 2);
            item.writeItemByteArray (ksl::elementId ("values"), table);
            item.writeItemBytes (idB, nested);
            item.writeItemBytes (idC, juce::MemoryBlock());
            return ksl::ListItemStatus { false, true };
        });
    });

    auto f = readerFor (bytes);
    int calls = 0;
    f->reader.readList (idA, [&] (ksl::ListItem& item) {
        ++calls;
        std::array<std::uint8_t, 128> read {};
        EXPECT_TRUE (item.readItemByteArray (ksl::elementId ("values"), read));
        EXPECT_EQ (read, table);

        std::array<std::uint8_t, 200> tooLong {};
        // 128 bytes are stored and 200 are asked for, so the read is refused. An item read needs
        // the full length, whereas readByteArray on an element also accepts a shorter value.
        EXPECT_FALSE (item.readItemByteArray (ksl::elementId ("values"), tooLong));

        const auto block = item.readItemBytes (idB, {});
        // Passing false makes the stream refer to block without copying it, so block has to live
        // as long as in and second.
        juce::MemoryInputStream in (block, false);
        ksl::Reader second (in);
        EXPECT_EQ (second.openElement (ksl::elementId ("sequencer-3")).readUInt8 (idX, 0), 42);
        // Size 0 shows that the stored empty block came back; the fallback would have size 1.
        EXPECT_EQ (item.readItemBytes (idC, juce::MemoryBlock ("x", 1)).getSize(), 0u);
        EXPECT_EQ (item.readItemUInt8 (ksl::elementId ("index"), 0), 2); // still readable after the nested reader
    });
    EXPECT_EQ (calls, 1);
}

TEST (KslReader, TupleArraysRoundTrip)
{
    const auto bytes = writeStream ([] (ksl::Writer& w) {
        // Record i is { i, 36 + i, 127 }, so the last of the five is { 4, 40, 127 }.
        w.writeTupleArray (
            idA, [] (std::size_t i) { return std::array<std::uint8_t, 3> { (std::uint8_t) i, (std::uint8_t) (36 + i), 127 }; }, 5);
        // 70000 and 70001 need more than 16 bits and -1 needs its sign, so a field read with the
        // wrong width or signedness would show.
        w.writeTupleArray (
            idB, [] (std::size_t i) { return std::make_tuple (std::int8_t (-1), std::uint32_t (70000 + i)); }, 2);
    });
    auto f = readerFor (bytes);

    std::vector<std::array<std::uint8_t, 3>> zones;
    f->reader.readTupleArray (idA, [&] (std::size_t index, const std::array<std::uint8_t, 3>& zone) {
        // zones grows by one with each call, so this holds only if the indexes start at 0 and come
        // in order.
        EXPECT_EQ (index, zones.size());
        zones.push_back (zone);
    });
    ASSERT_EQ (zones.size(), 5u);
    EXPECT_EQ (zones[4], (std::array<std::uint8_t, 3> { 4, 40, 127 }));

    std::vector<std::tuple<std::int8_t, std::uint32_t>> wide;
    // The callback takes auto, so the record type is given as a template argument. It decides how
    // the stored bytes are split and has to match what was written.
    f->reader.readTupleArray<std::tuple<std::int8_t, std::uint32_t>> (idB, [&] (std::size_t, const auto& record) { wide.push_back (record); });
    ASSERT_EQ (wide.size(), 2u);
    EXPECT_EQ (wide[1], std::make_tuple (std::int8_t (-1), std::uint32_t (70001)));
}

//==============================================================================
// Damaged input: every stated size is held against the bytes left in its container.

TEST (KslReaderDamagedInput, TruncatedStreamReadsAsFarAsItGoes)
{
    const auto full = writeStream ([] (ksl::Writer& w) {
        w.writeUInt8 (idX, 1);
        w.writeString (idY, "a string that will be cut");
        w.writeUInt8 (idC, 3);
    });
    // The cut takes the whole idC entry and the tail of the string, so both fall back to their
    // defaults while idX in front still reads. The head keeps the uncut size and a check byte that
    // matches it.
    const Bytes cut (full.begin(), full.end() - 10);

    auto f = readerFor (cut);
    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 1);
    EXPECT_EQ (f->reader.readString (idY, "default"), "default");
    EXPECT_EQ (f->reader.readUInt8 (idC, 0), 0);
}

TEST (KslReaderDamagedInput, EntriesLongerThanTheirElementAreNeverReported)
{
    // Element a holds only the header of b, which claims 100 payload bytes: they would be x's.
    ByteBuilder inside;
    inside.u32 (idB).u8 (0x11).u32 (100).u8 ((std::uint8_t) ValueKind::Bytes);
    ByteBuilder entries;
    // The 120 bytes here would cover the 100 that b claims, so only a check against the end of
    // element a, not the end of the stream, keeps b from being found.
    entries.element (idA, inside.bytes).sized (idX, ValueKind::Bytes, Bytes (120, 0x55));
    auto f = readerForRoot (entries);

    const auto element = f->reader.openElement (idA);
    EXPECT_FALSE (element.findEntry (idB).has_value());
    EXPECT_FALSE (element.hasProperty (idB));
    std::array<std::uint8_t, 3> out {};
    EXPECT_TRUE (f->reader.readBytes (idX, out)); // the sibling is intact
}

TEST (KslReaderDamagedInput, HugeStatedSizesNeitherReadNorAllocate)
{
    struct Case
    {
        const char* what;
        ByteBuilder entries;
    };
    std::vector<Case> cases;
    // Two sizes are nested here: the value claims 2^32 - 1 bytes, and its content begins with a
    // width of 8 and a length of 2^63 - 1. Neither may lead to a read or an allocation of that
    // size.
    cases.push_back ({ "sized value of 4 GB", ByteBuilder().u32 (idX).u8 (0x11).u32 (0xffffffff).u8 (0x10).raw ({ 8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f }) });
    // Adding 2^64 - 1 to a position wraps round in 64 bits, so a bounds check that added first
    // could take this size for one that fits.
    cases.push_back ({ "element of 2^64-1", ByteBuilder().u32 (idX).u8 (0x00).u64 (~0ull).u8 (0) });
    // 2^63 is the smallest size that turns negative as a signed 64-bit number, where it would
    // compare as less than the bytes left.
    cases.push_back ({ "list of 2^63", ByteBuilder().u32 (idX).u8 (0x18).u64 (1ull << 63).u64 (5) });

    for (const auto& c : cases)
    {
        auto f = readerForRoot (c.entries);
        EXPECT_EQ (f->reader.readString (idX, "d"), "d") << c.what;
        // An entry that does not fit its container counts as absent, so the sized value also gives
        // this error, where an intact property would give a type error.
        EXPECT_EQ (errorText ([&] { f->reader.openElement (idX); }), "element not found") << c.what;
        EXPECT_EQ (errorText ([&] { f->reader.readList (idX, [] (ksl::ListItem&) {}); }), "element not found") << c.what;
    }

    // The root itself claiming more than the input holds.
    ByteBuilder stream;
    // The check byte matches the false size, so the head is accepted. The root is then read as far
    // as the input goes, and a search without a match ends there without an error.
    stream.text ("kvst").u32 (0).u8 (0).u64 (~0ull).u8 (ksl::checkByte (0, 0, ~0ull)).small (idX, ValueKind::UInt, { 4 });
    auto f = readerFor (stream.bytes);
    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 4);
    EXPECT_FALSE (f->reader.findEntry (idMissing).has_value());
}

TEST (KslReaderDamagedInput, CountedLengthsAreHeldToTheirValue)
{
    ByteBuilder entries;
    // A counted value is one byte for the width of the length, the length in that many
    // little-endian bytes, then the content. A length that does not fit or a width not in use
    // gives the default, not a shortened text. Entry 6 has a width of 8 and a length of 3, which
    // gives xyz.
    entries.sized (1, ValueKind::String, { 1, 9, 'a', 'b' })           // length beyond the value
        .sized (2, ValueKind::String, { 3, 1, 0, 0, 'a' })             // width 3 is never written
        .sized (3, ValueKind::String, { 4, 1, 0 })                     // width bytes cut off
        .sized (4, ValueKind::String, {})                              // nothing at all
        .sized (5, ValueKind::String, { 1, 5, 'a', 'b', 0, 'c', 'd' }) // text ends at a zero byte
        .sized (6, ValueKind::String, { 8, 3, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z' });
    auto f = readerForRoot (entries);
    const auto& r = f->reader;

    EXPECT_EQ (r.readString (1, "keep"), "keep");
    EXPECT_EQ (r.readString (2, "keep"), "keep");
    EXPECT_EQ (r.readString (3, "keep"), "keep");
    EXPECT_EQ (r.readString (4, "keep"), "keep");
    EXPECT_EQ (r.readString (5, "keep"), "ab");
    EXPECT_EQ (r.readString (6, "keep"), "xyz");

    ByteBuilder body;
    // Items use the same counted layout: { 2, 2, 0, 9, 8 } has a two-byte length of 2 and the
    // content 9, 8. The others state 200 bytes where two are left, a width of 7, and nothing at
    // all.
    body.item (1, ValueKind::CountedBytes, { 1, 200, 1, 2 }).item (2, ValueKind::CountedBytes, { 7, 1, 1 }).item (3, ValueKind::CountedBytes, {}).item (4, ValueKind::CountedBytes, { 2, 2, 0, 9, 8 });
    ByteBuilder root;
    root.list (idA, { body.bytes });
    auto g = readerForRoot (root);
    g->reader.readList (idA, [] (ksl::ListItem& item) {
        const juce::MemoryBlock fallback ("d", 1);
        EXPECT_EQ (item.readItemBytes (1, fallback), fallback);
        EXPECT_EQ (item.readItemBytes (2, fallback), fallback);
        EXPECT_EQ (item.readItemBytes (3, fallback), fallback);
        EXPECT_EQ (item.readItemBytes (4, fallback), juce::MemoryBlock ("\x09\x08", 2));
    });
}

TEST (KslReaderDamagedInput, DamagedTextDecodesWithReplacementCharacters)
{
    struct Case
    {
        Bytes utf8;
        const char* expected;
    };
    // The bytes ef bf bd are U+FFFD, the replacement character. In these cases each rejected byte
    // gives one of its own, so ed a0 80 turns into three, while an intact a, x or z next to the
    // damage is kept.
    const Case cases[] = {
        { { 'a', 0xc3 }, "a\xef\xbf\xbd" },                               // sequence cut at the end
        { { 0xe2, 0x82, 'x' }, "\xef\xbf\xbd\xef\xbf\xbdx" },             // continuation missing
        { { 0xc0, 0xaf }, "\xef\xbf\xbd\xef\xbf\xbd" },                   // overlong form
        { { 0xed, 0xa0, 0x80 }, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // surrogate
        { { 0xff, 'z' }, "\xef\xbf\xbdz" },
        { { 0xf0, 0x9f, 0x8e, 0xb8 }, "\xf0\x9f\x8e\xb8" }, // valid four-byte sequence
    };
    for (const auto& c : cases)
    {
        // A width of 1 and a one-byte length, which holds as long as a case has fewer than 256
        // bytes.
        Bytes payload { 1, (std::uint8_t) c.utf8.size() };
        payload.insert (payload.end(), c.utf8.begin(), c.utf8.end());
        ByteBuilder entries;
        entries.sized (idX, ValueKind::String, payload);
        auto f = readerForRoot (entries);
        EXPECT_EQ (f->reader.readString (idX, {}), juce::String (juce::CharPointer_UTF8 (c.expected))) << hex (c.utf8);
    }
}

TEST (KslReaderDamagedInput, FixedSizeReadsCheckTheStoredSize)
{
    ByteBuilder entries;
    entries.sized (1, ValueKind::Bytes, { 1, 2 }).small (2, ValueKind::UInt, { 0xaa }).sized (3, ValueKind::Bytes, { 1, 2, 3, 4 });
    auto f = readerForRoot (entries);

    // A three-byte read of a two-byte value would take a byte of the next entry's header.
    std::uint8_t tags[3] = { 7, 7, 7 };
    EXPECT_FALSE (f->reader.readBytes (1, tags));
    EXPECT_EQ (Bytes (tags, tags + 3), Bytes ({ 7, 7, 7 }));
    // A value longer than the destination is accepted and gives its first three bytes.
    EXPECT_TRUE (f->reader.readBytes (3, tags));
    EXPECT_EQ (Bytes (tags, tags + 3), Bytes ({ 1, 2, 3 }));

    std::array<std::uint8_t, 4> table { 9, 9, 9, 9 };
    // Unlike readBytes, readByteArray accepts a value shorter than the destination: it fills the
    // front, leaves the rest as it was and returns true.
    EXPECT_TRUE (f->reader.readByteArray (1, table));
    EXPECT_EQ (table, (std::array<std::uint8_t, 4> { 1, 2, 9, 9 }));
}

TEST (KslReaderDamagedInput, ListItemsAndEntriesStayInsideTheirContainers)
{
    ByteBuilder good;
    good.item (1, ValueKind::UInt, { 1 });

    // Second item: an entry claims 50 payload bytes inside a 12-byte item, after a good entry.
    ByteBuilder overlong;
    overlong.item (1, ValueKind::UInt, { 2 }).u32 (2).u32 (50).u8 (2).raw ({ 1, 2 });

    ByteBuilder body;
    // Each item is a 64-bit size followed by its entries, written by hand here so that a size can
    // be false. The first two are right; the third claims 1000 bytes with a single entry left, so
    // it is not delivered.
    body.u64 (good.bytes.size()).raw (good.bytes).u64 (overlong.bytes.size()).raw (overlong.bytes).u64 (1000).raw (good.bytes); // third item claims more than the list holds
    ByteBuilder root;
    root.block (idA, ksl::EntryType::List, body.bytes).small (idX, ValueKind::UInt, { 9 });
    auto f = readerForRoot (root);

    std::vector<int> values;
    f->reader.readList (idA, [&] (ksl::ListItem& item) {
        values.push_back (item.readItemUInt8 (1, 0));
        // In the first item id 2 is absent; in the second it claims 50 bytes where two are left.
        // Both give the default, and the good entry in front is still read.
        EXPECT_EQ (item.readItemUInt8 (2, 77), 77);
    });
    EXPECT_EQ (values, std::vector<int> ({ 1, 2 }));
    // The size of the list itself is right, so damage inside it does not shift the start of the
    // entry behind it.
    EXPECT_EQ (f->reader.readUInt8 (idX, 0), 9);
}

TEST (KslReaderDamagedInput, PartialTupleRecordIsNotDelivered)
{
    ByteBuilder root;
    // Five bytes make one record of three; the two left over are dropped without an error.
    root.block (idA, ksl::EntryType::TupleArray, { 1, 2, 3, 4, 5 });
    auto f = readerForRoot (root);
    int records = 0;
    f->reader.readTupleArray (idA, [&] (std::size_t, const std::array<std::uint8_t, 3>& r) {
        ++records;
        EXPECT_EQ (r, (std::array<std::uint8_t, 3> { 1, 2, 3 }));
    });
    EXPECT_EQ (records, 1);
}

//==============================================================================
// A reader over a stream that is not a plain memory stream reads entry by entry through the
// stream; one over memory answers repeated lookups in an element from an index it builds. Both
// must find the same entry, or fail in the same way, for every id in every element.
TEST (KslReader, RepeatedLookupsAnswerAsASingleWalkDoes)
{
    // A derived type with unchanged behaviour: it supplies the same bytes, but its type is no
    // longer juce::MemoryInputStream itself.
    struct StreamOnly final : juce::MemoryInputStream
    {
        using juce::MemoryInputStream::MemoryInputStream;
    };

    ByteBuilder many;
    // Every seventh entry from i = 0 on has idX, so its duplicates are spread over the whole
    // element and entry 0 has to win.
    for (std::uint32_t i = 0; i < 1100; ++i)
        many.small (i % 7 == 0 ? idX : 1000 + i, ValueKind::UInt, { (std::uint8_t) i });

    // Here 5 has to win over 6. The first case adds a second, empty idA, and opening that one by
    // mistake would give 0.
    ByteBuilder inner;
    inner.small (idY, ValueKind::UInt, { 5 }).small (idY, ValueKind::UInt, { 6 });

    const std::vector<std::pair<const char*, ByteBuilder>> cases = {
        { "ids twice, elements among values", ByteBuilder().small (idX, ValueKind::UInt, { 1 }).element (idA, inner.bytes).small (idX, ValueKind::UInt, { 2 }).element (idA, {}).small (idY, ValueKind::Bool, { 1 }) },
        { "an unknown type byte after some entries", ByteBuilder().small (idX, ValueKind::UInt, { 1 }).element (idA, inner.bytes).u32 (idB).u8 (0x40).u64 (0).small (idY, ValueKind::UInt, { 2 }) },
        { "an entry cut short at the end", ByteBuilder().small (idX, ValueKind::UInt, { 1 }).u32 (idY).u8 (0x11).u32 (50).u8 (0x13) },
        { "more entries than are indexed", many },
    };
    const std::uint32_t ids[] = { idX, idY, idA, idB, idMissing, 1001, 2099 };

    // Turns a lookup into text so that one comparison covers type, payload position, nested value
    // and error. For idX in the first case it ends in @25, 18 head bytes plus 7 header bytes. An
    // error replaces whatever was found before it.
    auto describe = [] (const ksl::Reader& reader, std::uint32_t id) {
        std::string result;
        const auto error = errorText ([&] {
            const auto entry = reader.findEntry (id);
            result = entry ? std::to_string ((int) entry->type) + "@" + std::to_string (entry->payloadPosition) : "none";
            if (entry && entry->type == ksl::EntryType::Element)
                result += " inner " + std::to_string (reader.openElement (id).readUInt8 (idY, 0));
        });
        return error.empty() ? result : error;
    };

    for (const auto& [name, entries] : cases)
    {
        SCOPED_TRACE (name);
        const auto bytes = entries.stream();
        // This reader lives through all ids and rounds, so later lookups can be answered from what
        // earlier ones built up.
        StreamFixture memory (bytes);
        for (int round = 0; round < 3; ++round)
        {
            for (const auto id : ids)
            {
                // A new stream and reader for each lookup, so that the reference answer cannot
                // depend on an earlier one.
                StreamOnly in (bytes.data(), bytes.size(), false);
                const ksl::Reader single (in);
                EXPECT_EQ (describe (memory.reader, id), describe (single, id)) << "id " << id << ", round " << round;
            }
        }
    }
}

} // namespace ksl_reader_test
