/*
 * Checks the bytes that ksl::Writer produces against bytes worked out by hand. Most tests fill a
 * root writer through writeStream, which closes the root afterwards, and compare the result with a
 * literal hex dump or with entries assembled by ByteBuilder. Both sides go through hex, so a
 * mismatch prints as readable byte pairs. ByteBuilder takes its check bytes from ksl::checkByte,
 * so only the tests with literal heads pin that function's values. The last tests cover refusals,
 * the nesting limit, an output that cannot seek, and allocations.
 */
#include "serialization/KslTestUtil.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace ksl_writer_test
{

using namespace ksl::test;
using ksl::ValueKind;

namespace
{
// The four bytes within each id are equal, so an id reads the same in either byte order. Tests
// using these constants therefore cannot reveal a swapped id.
constexpr std::uint32_t idA = 0x0a0a0a0a, idB = 0x0b0b0b0b, idC = 0x0c0c0c0c, idX = 0x11111111, idY = 0x22222222;

// The root payload of a stream (what follows the 18-byte head).
Bytes rootPayload (const Bytes& stream)
{
    // 18 is 4 bytes of "kvst", 4 of id, 1 of type, 8 of payload size and 1 check byte. The stream
    // must be at least that long, or the start iterator would lie past the end.
    return Bytes (stream.begin() + 18, stream.end());
}
} // namespace

// A root without entries still gets its full head: id, type and size are zero, while the check
// byte is 2f. The literal bytes keep this independent of ksl::checkByte.
TEST (KslWriter, EmptyRootIsEighteenBytes)
{
    EXPECT_EQ (hex (writeStream ([] (ksl::Writer&) {})),
               hex (fromHex ("6b767374 00000000 00 0000000000000000 2f")));
}

// The sizes nest. The bool entry takes 8 bytes (4 id, type, size, kind, value), which is the
// child's size 08. The child's own head adds 14 (4 + 1 + 8 + 1), so the root's size is 22, or
// 0x16. The child writer goes out of scope when the lambda returns, before writeStream closes the
// root.
TEST (KslWriter, OneElementExampleMatchesByteForByte)
{
    const auto bytes = writeStream ([] (ksl::Writer& root) {
        auto riff = root.openElement (ksl::elementId ("sequencer-0"));
        riff.writeBool (ksl::elementId ("infinityActive"), true);
    });

    EXPECT_EQ (hex (bytes), hex (fromHex ("6b767374 00000000 00 1600000000000000 1f"
                                          "6b5f07b3 00 0800000000000000 d9"
                                          "1bf9a830 10 01 00 01")));
}

// Two layouts appear here: 10 is followed by a one-byte size, 11 by a four-byte size, and the kind
// byte comes next in both. writeInt picks the narrowest of 1, 2 or 4 bytes that keeps the sign:
// 127 fits in 7f, but 128 needs 80 00 because 80 alone stands for -128. writeUInt16 keeps two
// bytes and the wide layout, unlike writeSmallUInt16. A string payload starts with the width of
// its length field, then the length: 01 08 precedes the eight characters of "Lurvex 4", giving
// size 0a.
TEST (KslWriter, ValueEntriesHaveTheirTypeKindAndWidth)
{
    struct Case
    {
        const char* what;
        std::function<void (ksl::Writer&)> write;
        const char* entry; // hex of the entry after its 4 id bytes
    };

    // The "bytes" case captures this array by reference, so it has to outlive the loop that runs
    // the cases.
    const std::uint8_t three[3] = { 7, 8, 9 };
    const Case cases[] = {
        { "bool true", [] (ksl::Writer& w) { w.writeBool (idX, true); }, "10 01 00 01" },
        { "bool false", [] (ksl::Writer& w) { w.writeBool (idX, false); }, "10 01 00 00" },
        { "enum", [] (ksl::Writer& w) { w.writeEnum (idX, 9); }, "10 01 04 09" },
        { "uint8", [] (ksl::Writer& w) { w.writeUInt8 (idX, 200); }, "10 01 02 c8" },
        { "int -1", [] (ksl::Writer& w) { w.writeInt (idX, -1); }, "10 01 01 ff" },
        { "int 127", [] (ksl::Writer& w) { w.writeInt (idX, 127); }, "10 01 01 7f" },
        { "int -128", [] (ksl::Writer& w) { w.writeInt (idX, -128); }, "10 01 01 80" },
        { "int 128", [] (ksl::Writer& w) { w.writeInt (idX, 128); }, "10 02 01 80 00" },
        { "int -129", [] (ksl::Writer& w) { w.writeInt (idX, -129); }, "10 02 01 7f ff" },
        { "int 32767", [] (ksl::Writer& w) { w.writeInt (idX, 32767); }, "10 02 01 ff 7f" },
        { "int -32768", [] (ksl::Writer& w) { w.writeInt (idX, -32768); }, "10 02 01 00 80" },
        { "int 32768", [] (ksl::Writer& w) { w.writeInt (idX, 32768); }, "10 04 01 00 80 00 00" },
        { "int 40000", [] (ksl::Writer& w) { w.writeInt (idX, 40000); }, "10 04 01 40 9c 00 00" },
        { "int 0x40002", [] (ksl::Writer& w) { w.writeInt (idX, 0x40002); }, "10 04 01 02 00 04 00" },
        { "int min", [] (ksl::Writer& w) { w.writeInt (idX, std::numeric_limits<std::int32_t>::min()); }, "10 04 01 00 00 00 80" },
        { "small int8", [] (ksl::Writer& w) { w.writeSmallInt8 (idX, -3); }, "10 01 01 fd" },
        { "small uint16 255", [] (ksl::Writer& w) { w.writeSmallUInt16 (idX, 255); }, "10 01 02 ff" },
        { "small uint16 300", [] (ksl::Writer& w) { w.writeSmallUInt16 (idX, 300); }, "10 02 02 2c 01" },
        { "small uint64 200", [] (ksl::Writer& w) { w.writeSmallUInt64 (idX, 200); }, "10 01 02 c8" },
        { "small uint64 300", [] (ksl::Writer& w) { w.writeSmallUInt64 (idX, 300); }, "10 02 02 2c 01" },
        { "small uint64 0x10000", [] (ksl::Writer& w) { w.writeSmallUInt64 (idX, 0x10000); }, "10 04 02 00 00 01 00" },
        { "small uint64 2^32", [] (ksl::Writer& w) { w.writeSmallUInt64 (idX, 0x100000000ull); }, "10 08 02 00 00 00 00 01 00 00 00" },
        { "double 1.0", [] (ksl::Writer& w) { w.writeDouble (idX, 1.0); }, "11 08 00 00 00 03 00 00 00 00 00 00 f0 3f" },
        { "uint16", [] (ksl::Writer& w) { w.writeUInt16 (idX, 0x1fff); }, "11 02 00 00 00 14 ff 1f" },
        { "int pair", [] (ksl::Writer& w) { w.writeIntPair (idX, { 48, 84 }); }, "11 08 00 00 00 80 30 00 00 00 54 00 00 00" },
        { "pair", [] (ksl::Writer& w) { w.writePair (idX, -1, 2); }, "11 08 00 00 00 11 ff ff ff ff 02 00 00 00" },
        { "byte pair", [] (ksl::Writer& w) { w.writeBytePair (idX, 0, 31); }, "11 02 00 00 00 11 00 1f" },
        { "bytes", [&three] (ksl::Writer& w) { w.writeBytes (idX, three); }, "11 03 00 00 00 13 07 08 09" },
        { "string", [] (ksl::Writer& w) { w.writeString (idX, juce::String ("Lurvex 4")); }, "11 0a 00 00 00 10 01 08 4c 75 72 76 65 78 20 34" },
        { "empty string", [] (ksl::Writer& w) { w.writeString (idX, juce::String()); }, "11 02 00 00 00 10 01 00" },
        { "zero-terminated string", [] (ksl::Writer& w) { w.writeString (idX, "ab"); }, "11 04 00 00 00 10 01 02 61 62" },
        // Two code points, three UTF-8 bytes: the length counts bytes.
        { "utf-8 string", [] (ksl::Writer& w) { w.writeString (idX, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"
                                                                                                          "a"))); }, "11 05 00 00 00 10 01 03 c3 a9 61" },
    };

    for (const auto& c : cases)
    {
        // Each case gets a stream of its own, so the root payload is exactly one entry and nothing
        // written earlier can affect it.
        const auto payload = rootPayload (writeStream (c.write));
        EXPECT_EQ (hex (payload), hex (ByteBuilder().u32 (idX).raw (fromHex (c.entry)).bytes)) << c.what;
    }
}

// The length field widens with the text: 300 is 0x012c and takes two bytes after the width byte
// 02, while 70000 is 0x00011170 and takes four after 04. For 300 characters the entry size is 1 +
// 2 + 300 = 303, or 0x012f. The leading 10 bytes are id, type, four-byte size and kind.
TEST (KslWriter, LongStringsTakeWiderCountedLengths)
{
    const juce::String text300 = juce::String::repeatedString ("x", 300);
    const auto payload = rootPayload (writeStream ([&] (ksl::Writer& w) { w.writeString (idX, text300); }));
    ASSERT_EQ (payload.size(), 10u + 3u + 300u);
    EXPECT_EQ (hex (Bytes (payload.begin(), payload.begin() + 13)), "11 11 11 11 11 2f 01 00 00 10 02 2c 01");

    const juce::String text70000 = juce::String::repeatedString ("y", 70000);
    const auto longPayload = rootPayload (writeStream ([&] (ksl::Writer& w) { w.writeString (idX, text70000); }));
    EXPECT_EQ (hex (Bytes (longPayload.begin() + 10, longPayload.begin() + 15)), "04 70 11 01 00");
}

TEST (KslWriter, ClosingAndReopeningAChildAtOnceContinuesIt)
{
    const auto reopened = writeStream ([] (ksl::Writer& root) {
        auto e = root.openElement (idA);
        {
            // This writer closes at the end of the inner block. Nothing is written to e before idC
            // is opened again, so the second bool joins the same element and its payload grows to
            // 16 bytes.
            auto c = e.openElement (idC);
            c.writeBool (idX, true);
        }
        auto c = e.openElement (idC);
        c.writeBool (idY, false);
    });

    // Expected streams are built from the inside out, because an element's head holds the size of
    // its finished payload.
    ByteBuilder c;
    c.small (idX, ValueKind::Bool, { 1 }).small (idY, ValueKind::Bool, { 0 });
    ByteBuilder a;
    a.element (idC, c.bytes);
    ByteBuilder root;
    root.element (idA, a.bytes);
    EXPECT_EQ (hex (reopened), hex (root.stream()));
}

TEST (KslWriter, AWriteInBetweenStartsASecondElementWithTheSameId)
{
    const auto twice = writeStream ([] (ksl::Writer& root) {
        root.openElement (idC).closeElement();
        // This entry now follows the first idC, so that element can no longer be extended in place
        // and the next open has to start a new one.
        root.writeBool (idX, true);
        root.openElement (idC).closeElement();
    });

    ByteBuilder root;
    root.element (idC, {}).small (idX, ValueKind::Bool, { 1 }).element (idC, {});
    EXPECT_EQ (hex (twice), hex (root.stream()));
}

TEST (KslWriter, ConsecutivePathWritesShareTheirElements)
{
    // {a,b,x} then {a,b,y}: one a holding one b; {a,c,y} after {a,b,x}: a reopened, c new.
    const auto shared = writeStream ([] (ksl::Writer& root) {
        root.writeBoolAtPath ({ idA, idB, idX }, true);
        root.writeIntAtPath ({ idA, idB, idY }, 5);
        // The path shares only idA with the previous one, so idB ends here and idC starts beside
        // it within the same idA.
        root.writeUInt8AtPath ({ idA, idC, idY }, 6);
        root.writeEnumAtPath (idX, 1); // one id: written in place
        // The enum entry just written to the root separates this from the first idA, so a second
        // idA element is expected.
        root.writeStringAtPath ({ idA, idX }, "s");
    });

    ByteBuilder b;
    b.small (idX, ValueKind::Bool, { 1 }).small (idY, ValueKind::Int, { 5 });
    ByteBuilder c;
    c.small (idY, ValueKind::UInt, { 6 });
    ByteBuilder a;
    a.element (idB, b.bytes).element (idC, c.bytes);
    ByteBuilder secondA;
    secondA.sized (idX, ValueKind::String, { 1, 1, 's' });
    ByteBuilder root;
    root.element (idA, a.bytes).small (idX, ValueKind::Enum, { 1 }).element (idA, secondA.bytes);
    EXPECT_EQ (hex (shared), hex (root.stream()));
}

TEST (KslWriter, OpenElementWithAPathClosesEveryLevel)
{
    const auto bytes = writeStream ([] (ksl::Writer& root) {
        auto inner = root.openElement ({ idA, idB });
        inner.writeBool (idX, true);
        // The caller holds no writer for idA, so closing the inner one has to finish idA as well.
        // Otherwise the next bool would not land beside idA in the root, as expected below.
        inner.closeElement();
        root.writeBool (idY, true);
    });

    ByteBuilder b;
    b.small (idX, ValueKind::Bool, { 1 });
    ByteBuilder a;
    a.element (idB, b.bytes);
    ByteBuilder root;
    root.element (idA, a.bytes).small (idY, ValueKind::Bool, { 1 });
    EXPECT_EQ (hex (bytes), hex (root.stream()));
}

TEST (KslWriter, ListsAndTheirItems)
{
    const auto bytes = writeStream ([] (ksl::Writer& root) {
        int calls = 0;
        // The first flag of the status asks for another call, the second keeps or drops the item.
        // Call 1 is kept, call 2 is dropped but continues, and call 3 is kept and stops, which
        // leaves items 1 and 3.
        root.writeList (idA, [&calls] (ksl::Writer& item) -> ksl::ListItemStatus {
            ++calls;
            if (calls == 2)
            {
                item.writeItemUInt8 (idX, 99); // rolled back: reported as not written
                return { true, false };
            }
            item.writeItemUInt8 (idX, (std::uint8_t) calls);
            item.writeItemUInt16 (idY, 3200);
            item.writeItemBool (idC, true);
            return { calls < 3, true };
        });
        // One call that neither continues nor keeps its item leaves a list entry with an empty
        // payload.
        root.writeList (idB, [] (ksl::Writer&) { return ksl::ListItemStatus { false, false }; });
        root.writeList (idC, [] (ksl::Writer& item) {
            item.writeItemBytes (idX, juce::MemoryBlock ("\x01\x02", 2));
            // A plain pair is accepted in place of ListItemStatus, with the flags in the same
            // order.
            return std::make_pair (false, true);
        });
    });

    // Item entries carry no type byte: 4 id, 4 size and 1 kind byte precede the value. One body is
    // 10 + 11 + 10 = 31 bytes, and 3200 is 0x0c80, stored as 80 0c.
    auto itemBody = [] (int n) {
        ByteBuilder b;
        b.item (idX, ValueKind::UInt, { (std::uint8_t) n }).item (idY, ValueKind::UInt, { 0x80, 0x0c }).item (idC, ValueKind::Bool, { 1 });
        return b.bytes;
    };
    ByteBuilder counted;
    // The payload repeats the string scheme: length width 1, length 2, then the bytes 1 and 2.
    counted.item (idX, ValueKind::CountedBytes, { 1, 2, 1, 2 });

    ByteBuilder root;
    root.list (idA, { itemBody (1), itemBody (3) }).list (idB, {}).list (idC, { counted.bytes });
    EXPECT_EQ (hex (bytes), hex (root.stream()));
}

// Both argument orders, callback first and count first, are covered. Records have no framing or
// padding between fields: the tuple of 1 and 0x0203 takes three bytes, 01 03 02. A count of zero
// still leaves an entry, with size 0.
TEST (KslWriter, TupleArraysWriteRecordsBackToBack)
{
    const auto bytes = writeStream ([] (ksl::Writer& root) {
        root.writeTupleArray (
            idA, [] (std::size_t i) { return std::array<std::uint8_t, 3> { (std::uint8_t) i, 10, 20 }; }, 2);
        root.writeTupleArray (idB, 1, [] (std::size_t) { return std::make_tuple (std::uint8_t (1), std::uint16_t (0x0203)); });
        root.writeTupleArray (
            idC, [] (std::size_t) { return std::array<std::uint8_t, 3> {}; }, 0);
    });

    ByteBuilder root;
    root.block (idA, ksl::EntryType::TupleArray, { 0, 10, 20, 1, 10, 20 })
        .block (idB, ksl::EntryType::TupleArray, { 1, 3, 2 })
        .block (idC, ksl::EntryType::TupleArray, {});
    EXPECT_EQ (hex (bytes), hex (root.stream()));
}

TEST (KslWriter, EmptyPathsAreRefused)
{
    juce::MemoryOutputStream out;
    ksl::Writer root (out);
    const ksl::ElementPath empty;

    // The calls share one root, so each refusal is also tested on a writer that has already
    // refused the ones before it.
    const std::function<void()> calls[] = {
        [&] { root.openElement (empty); },
        [&] { root.writeBoolAtPath (empty, true); },
        [&] { root.writeIntAtPath (empty, 1); },
        [&] { root.writeUInt8AtPath (empty, 1); },
        [&] { root.writeEnumAtPath (empty, 1); },
        [&] { root.writeStringAtPath (empty, "x"); },
        [&] { root.writeItemUInt8 (empty, 1); },
        [&] { root.writeItemUInt16 (empty, 1); },
        [&] { root.writeItemBool (empty, true); },
        [&] { root.writeItemBytes (empty, {}); },
    };
    for (std::size_t i = 0; i < std::size (calls); ++i)
        EXPECT_EQ (errorText (calls[i]), "wrong element id") << "call " << i;
}

TEST (KslWriter, NestingDeeperThanTheReopenChainFails)
{
    auto nest = [] (int levels) {
        juce::MemoryOutputStream out;
        ksl::Writer root (out);
        std::vector<ksl::Writer> open;
        open.push_back (root.openElement (idA));
        for (int i = 1; i < levels; ++i)
            open.push_back (open.back().openElement (idA));
        // Children must close before their parents. The order in which a vector destroys its
        // elements is unspecified, so the innermost is closed first by hand.
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            it->closeElement();
    };

    // The levels count the elements below the root, so 16 open at once is the limit and the
    // seventeenth makes nest throw.
    EXPECT_NO_THROW (nest (16));
    EXPECT_THROW (nest (17), ksl::SerializationError);
}

TEST (KslWriter, AStreamThatCannotSeekIsReportedNotCorrupted)
{
    // Accepts writes and reports its position, but refuses to move it. Plain values only append
    // and so succeed, while closing an element or writing a list with a kept item has to go back
    // to fill in a size.
    struct ForwardOnly : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return (juce::int64) data.getDataSize(); }
        bool write (const void* d, size_t n) override { return data.write (d, n); }
        juce::MemoryOutputStream data;
    };

    {
        ForwardOnly out;
        ksl::Writer root (out);
        EXPECT_NO_THROW (root.writeBool (idX, true));
        EXPECT_EQ (errorText ([&] { root.closeElement(); }), "output stream cannot seek");
    }
    {
        ForwardOnly out;
        ksl::Writer root (out);
        EXPECT_EQ (errorText ([&] { root.writeList (idA, [] (ksl::Writer&) { return ksl::ListItemStatus { false, true }; }); }),
                   "output stream cannot seek");
    }
}

TEST (KslWriter, OrdinaryValuesDoNotAllocate)
{
    // The buffer is sized well above what the test writes, so growth of the output does not count
    // against the writer.
    juce::MemoryOutputStream out (4096);
    ksl::Writer root (out);
    auto element = root.openElement (idA);

    // Declared after the stream, root and element, so that setting them up stays outside the
    // measurement. The count is read before either writer closes.
    lurvex::test::AllocationCounter counter;
    element.writeBool (idX, true);
    element.writeInt (idX, 40000);
    element.writeEnum (idX, 2);
    element.writeDouble (idX, 0.5);
    element.writeIntPair (idX, { 1, 4 });
    // Passed as a literal, because building a juce::String here would itself allocate.
    element.writeString (idX, "Lurvex 4");
    EXPECT_EQ (counter.count(), 0);
}

} // namespace ksl_writer_test
