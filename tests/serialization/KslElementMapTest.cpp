/*
 * Tests loading a "kvst" stream into an ElementMap, replacing one byte entry and writing
 * everything back. Streams come either from the real Writer or from ByteBuilder, which can also
 * produce damaged layouts. The map takes input and output at construction, where broken structure
 * is already refused. Any replacement comes next, then computeSize, the magic and writeTo. Results
 * are compared byte for byte and partly read back through the Reader.
 */
#include "serialization/KslTestUtil.h"

#include <gtest/gtest.h>

namespace ksl_element_map_test
{

using namespace ksl::test;
using ksl::ValueKind;

namespace
{
constexpr std::uint32_t genreTags = 0x0630d5c9;
constexpr std::uint32_t idX = 0x11111111, idY = 0x22222222;

// A preset-like stream: information entries, a riff element with nested content, a list, a
// tuple array and the genre tags.
Bytes presetLikeStream (std::array<std::uint8_t, 3> tags)
{
    return writeStream ([&] (ksl::Writer& w) {
        w.writeString (ksl::elementId ("name"), "Night Drive");
        w.writeBytes (genreTags, tags);
        {
            auto riff = w.openElement (ksl::elementId ("sequencer-0"));
            riff.writeEnum (ksl::elementId ("mode"), 4);
            auto notes = riff.openElement (ksl::elementId ("notes"));
            notes.writeUInt8 (ksl::elementId ("noteFormatVersion"), 2);
            int n = 0;
            notes.writeList (ksl::elementId ("pattern"), [&n] (ksl::Writer& item) {
                item.writeItemUInt16 (ksl::elementId ("step"), (std::uint16_t) (n * 100));
                item.writeItemUInt8 (ksl::elementId ("pitch"), (std::uint8_t) (60 + n));
                // The first field tells whether another item follows. It turns false when n
                // reaches 4, so the list holds four items with steps 0, 100, 200, 300 and pitches
                // 60 to 63.
                return ksl::ListItemStatus { ++n < 4, true };
            });
        }
        w.writeTupleArray (
            ksl::elementId ("zones"), [] (std::size_t i) { return std::array<std::uint8_t, 3> { (std::uint8_t) i, 1, 2 }; }, 3);
        w.writeDouble (ksl::elementId ("globalPlaybackSpeed"), 1.5);
        w.writeInt (ksl::elementId ("pluginVersion"), 0x40002);
    });
}

// Runs the whole load, change and write cycle. The size is taken after the change, because a
// replacement may alter the payload length. writeTo emits the root header and entries but not the
// magic, so the caller writes those four bytes first, and the total must be computeSize() + 4.
Bytes rewrite (const Bytes& stream, const std::function<void (ksl::ElementMap&)>& change = {})
{
    juce::MemoryInputStream in (stream.data(), stream.size(), false);
    juce::MemoryOutputStream out;
    ksl::ElementMap map (in, out);
    if (change)
        change (map);
    const auto size = map.computeSize();
    out.setPosition (0);
    out.write ("kvst", 4);
    map.writeTo();
    EXPECT_EQ (out.getDataSize(), size + 4);
    return toBytes (out);
}

// Only constructs the map, so the returned text must come from the checks made while loading.
std::string mapError (const Bytes& stream)
{
    return errorText ([&] {
        juce::MemoryInputStream in (stream.data(), stream.size(), false);
        juce::MemoryOutputStream out;
        ksl::ElementMap map (in, out);
    });
}
} // namespace

TEST (KslElementMap, RewritingWithTheSameTagsGivesTheSameBytes)
{
    const auto original = presetLikeStream ({ 4, 0, 67 });
    EXPECT_EQ (hex (rewrite (original)), hex (original));
    // Replacing the tags with equal bytes goes through the replacement path and must still
    // reproduce the input exactly.
    EXPECT_EQ (hex (rewrite (original, [] (ksl::ElementMap& m) { m.replaceBytes (genreTags, { 4, 0, 67 }); })), hex (original));
}

TEST (KslElementMap, ReplacingTheTagsChangesNothingElse)
{
    const auto original = presetLikeStream ({ 4, 0, 67 });
    const auto changed = rewrite (original, [] (ksl::ElementMap& m) { m.replaceBytes (genreTags, { 12, 13, 14 }); });

    // Same length, and the bytes differ exactly in the three tag bytes.
    ASSERT_EQ (changed.size(), original.size());
    // The reference is a stream freshly written with the new tags, so a change to any other byte,
    // nested content included, would show up here.
    EXPECT_EQ (hex (changed), hex (presetLikeStream ({ 12, 13, 14 })));

    StreamFixture f (changed);
    std::array<std::uint8_t, 3> tags {};
    EXPECT_TRUE (f.reader.readBytes (genreTags, tags));
    EXPECT_EQ (tags, (std::array<std::uint8_t, 3> { 12, 13, 14 }));
    EXPECT_EQ (f.reader.readString (ksl::elementId ("name"), {}), "Night Drive");
    EXPECT_EQ (f.reader.readDouble (ksl::elementId ("globalPlaybackSpeed"), 0), 1.5);
    const auto notes = f.reader.openElement ({ ksl::elementId ("sequencer-0"), ksl::elementId ("notes") });
    int pitches = 0;
    notes.readList (ksl::elementId ("pattern"), [&] (ksl::ListItem& item) { pitches += item.readItemUInt8 (ksl::elementId ("pitch"), 0); });
    // The sum is 246 only if all four list items inside the nested element survived the rewrite.
    EXPECT_EQ (pitches, 60 + 61 + 62 + 63);
}

TEST (KslElementMap, TagsOfAnotherSizeAreReplacedByThreeBytes)
{
    const auto original = writeStream ([] (ksl::Writer& w) {
        w.writeBytes (genreTags, std::array<std::uint8_t, 5> { 1, 2, 3, 4, 5 });
        w.writeUInt8 (idX, 7);
    });
    const auto changed = rewrite (original, [] (ksl::ElementMap& m) { m.replaceBytes (genreTags, { 9, 8, 7 }); });

    // The payload shrinks from five bytes to three while its header keeps its length.
    EXPECT_EQ (changed.size(), original.size() - 2);
    StreamFixture f (changed);
    EXPECT_EQ (f.reader.findEntry (genreTags)->payloadSize, 3u);
    // This entry now starts two bytes earlier, and finding it shows that the shorter payload did
    // not upset the entries behind it.
    EXPECT_EQ (f.reader.readUInt8 (idX, 0), 7);
}

TEST (KslElementMap, DuplicateIdsKeepOnlyTheFirst)
{
    ByteBuilder entries;
    // The second idX entry carries 3, so the output shows which duplicate was kept: the value 1
    // stays, in its original place before idY.
    entries.small (idX, ValueKind::UInt, { 1 }).small (idY, ValueKind::UInt, { 2 }).small (idX, ValueKind::UInt, { 3 });
    const auto changed = rewrite (entries.stream());

    ByteBuilder expected;
    expected.small (idX, ValueKind::UInt, { 1 }).small (idY, ValueKind::UInt, { 2 });
    EXPECT_EQ (hex (changed), hex (expected.stream()));
}

TEST (KslElementMap, ReplaceErrors)
{
    ByteBuilder smallTags;
    smallTags.small (genreTags, ValueKind::UInt, { 1 });
    ByteBuilder stringTags;
    // This payload is three bytes long, the same length as the replacement, so the refusal depends
    // on the value kind and not on the size.
    stringTags.sized (genreTags, ValueKind::String, { 1, 1, 'a' });
    ByteBuilder elementTags;
    elementTags.element (genreTags, {});
    ByteBuilder noTags;
    noTags.small (idX, ValueKind::UInt, { 1 });

    const std::pair<Bytes, const char*> cases[] = {
        { noTags.stream(), "element not found" },
        { smallTags.stream(), "element type error" },
        { stringTags.stream(), "element type error" },
        { elementTags.stream(), "element type error" },
    };
    for (const auto& [stream, expected] : cases)
    {
        juce::MemoryInputStream in (stream.data(), stream.size(), false);
        juce::MemoryOutputStream out;
        ksl::ElementMap map (in, out);
        EXPECT_EQ (errorText ([&] { map.replaceBytes (genreTags, { 1, 2, 3 }); }), expected);
        // Neither loading nor a failed replacement touches the output.
        EXPECT_EQ (out.getDataSize(), 0u); // nothing written before the caller writes
    }
}

TEST (KslElementMap, DamagedStreamsAreRefused)
{
    ByteBuilder child;
    child.small (idX, ValueKind::UInt, { 1 });

    ByteBuilder damagedCheck;
    // The size is right and a single bit of the check byte is flipped, so nothing but the check
    // can reject this element.
    damagedCheck.element (idY, child.bytes, ksl::checkByte (idY, 0, child.bytes.size()) ^ 1);

    ByteBuilder unknownType;
    unknownType.u32 (idX).u8 (0x40).u64 (0);

    ByteBuilder entryPastRoot;
    // The header announces 50 payload bytes but only three follow before the root ends.
    entryPastRoot.u32 (idX).u8 (0x11).u32 (50).u8 (0x13).raw ({ 1, 2, 3 });

    ByteBuilder cutHeader;
    // After one complete entry, three bytes remain, which is not even enough for the four-byte id
    // of another.
    cutHeader.small (idX, ValueKind::UInt, { 1 }).raw ({ 1, 2, 3 });

    ByteBuilder rootPastInput;
    // The root header is built by hand here: it claims 100 bytes, far more than follow, but its
    // check byte matches that claim. Only the comparison with the input length can fail.
    rootPastInput.text ("kvst").u32 (0).u8 (0).u64 (100).u8 (ksl::checkByte (0, 0, 100)).raw (child.bytes);

    auto goodHead = writeStream ([] (ksl::Writer& w) { w.writeUInt8 (idX, 1); });
    auto badMagic = goodHead;
    badMagic[3] = 'x';
    auto badRootCheck = goodHead;
    // Offset 17 is the last byte of the root header: 4 bytes of magic, 4 of id, 1 of type and 8 of
    // size come before it.
    badRootCheck[17] ^= 0x80;

    const std::pair<const char*, Bytes> cases[] = {
        { "child element check byte", damagedCheck.stream() },
        { "unknown entry type", unknownType.stream() },
        { "entry longer than the root", entryPastRoot.stream() },
        { "entry header cut", cutHeader.stream() },
        { "root longer than the input", rootPastInput.bytes },
        { "magic", badMagic },
        { "root check byte", badRootCheck },
        { "empty", {} },
    };
    for (const auto& [what, stream] : cases)
        EXPECT_EQ (mapError (stream), "wrong format structure") << what;

    // The reader, which does not test child check bytes, still reads the first of them.
    StreamFixture f (damagedCheck.stream());
    EXPECT_EQ (f.reader.openElement (idY).readUInt8 (idX, 0), 1);
}

TEST (KslElementMap, ComputeSizeCountsEveryHeader)
{
    ByteBuilder entries;
    // Two zero bytes are too short to be an entry, yet the map loads them, so the content of a
    // child element is carried along without being parsed.
    entries.element (1, { 0, 0 })
        .small (2, ValueKind::UInt, { 1 })
        .sized (3, ValueKind::Bytes, { 1, 2 })
        .list (4, {})
        .block (5, ksl::EntryType::TupleArray, { 1, 2, 3 })
        .block (6, ksl::EntryType::Opaque, { 9 });
    const auto stream = entries.stream();

    juce::MemoryInputStream in (stream.data(), stream.size(), false);
    juce::MemoryOutputStream out;
    ksl::ElementMap map (in, out);
    EXPECT_EQ (map.getNumEntries(), 6u);
    // Each term is header plus payload: 14 bytes of header for an element, 7 for a small entry, 10
    // for a sized one, 13 for a list or block. The final 14 is the root's own header, giving 93,
    // and the magic brings the stream to 97.
    EXPECT_EQ (map.computeSize(), (14u + 2) + (7 + 1) + (10 + 2) + 13 + (13 + 3) + (13 + 1) + 14);
    EXPECT_EQ (map.computeSize() + 4, stream.size());
    EXPECT_EQ (hex (rewrite (stream)), hex (stream));
}

} // namespace ksl_element_map_test
