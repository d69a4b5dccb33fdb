/*
 * Checks a stream view limited to a byte range of another stream, and the integer readers that
 * decode little-endian payloads. Each reader receives a stream, the payload size and a flag for
 * variable or fixed width. Bad counts come back as an empty optional, while a wrong flag or size
 * raises an error whose text is compared.
 */
#include "serialization/KslTestUtil.h"

#include <gtest/gtest.h>

namespace ksl_detail_test
{

using namespace ksl::test;
using namespace ksl::SerializationV2Detail;

TEST (KslSubregionStream, NeverReadsOutsideItsRange)
{
    const Bytes bytes { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    juce::MemoryInputStream source (bytes.data(), bytes.size(), false);
    SubregionStream region (source, 3, 4); // bytes 3..6

    std::uint8_t buffer[16] {};
    EXPECT_EQ (region.getTotalLength(), 4);
    EXPECT_EQ (region.read (buffer, 16), 4);
    EXPECT_EQ (Bytes (buffer, buffer + 4), Bytes ({ 3, 4, 5, 6 }));
    EXPECT_TRUE (region.isExhausted());
    EXPECT_EQ (region.read (buffer, 16), 0);

    // Position 4 equals the length, just past the last byte. A negative position is not clamped to
    // 0, which would have returned four bytes.
    for (const juce::int64 outside : { -3, 4, 100 })
    {
        region.setPosition (outside);
        EXPECT_EQ (region.read (buffer, 16), 0) << outside;
    }

    region.setPosition (1);
    region.skipNextBytes (100);
    EXPECT_EQ (region.getPosition(), 4);
    region.setPosition (2);
    // Offset 2 in the region is offset 3 + 2 = 5 in the source.
    EXPECT_EQ (region.readByte(), 5);
}

TEST (KslPayloadIntegers, WidthsAndTheirErrors)
{
    auto run = [] (const Bytes& payload, auto reader, bool compressed) {
        juce::MemoryInputStream in (payload.data(), payload.size(), false);
        return reader (in, payload.size(), compressed);
    };

    // The first byte counts the value bytes after it: 0x2c + 0x01 * 256 = 300. A count of 3 is
    // refused even with three bytes present, and so is a count of 4 with only two.
    EXPECT_EQ (run ({ 2, 0x2c, 0x01 }, readCountedLength, true), 300u);
    EXPECT_EQ (run ({ 8, 1, 0, 0, 0, 0, 0, 0, 0 }, readCountedLength, true), 1u);
    EXPECT_FALSE (run ({ 3, 1, 0, 0 }, readCountedLength, true).has_value());
    EXPECT_FALSE (run ({ 4, 1, 0 }, readCountedLength, true).has_value());
    EXPECT_EQ (run ({ 0xff, 0xff }, readUnsigned32, true), 0xffffu);
    // Short signed payloads are sign-extended, so the bytes that gave 0xffff unsigned give -1
    // here.
    EXPECT_EQ (run ({ 0xff, 0xff }, readSigned32, true), -1);
    EXPECT_EQ (run ({ 0x80 }, readSigned32, true), -128);
    EXPECT_EQ (run ({ 1, 0, 0, 0x80 }, readSigned32, false), std::numeric_limits<std::int32_t>::min() + 1);
    EXPECT_EQ (run ({ 1, 2, 3, 4, 5, 6, 7, 8 }, readUnsigned64, true), 0x0807060504030201u);
    EXPECT_EQ (run ({ 1, 0, 0, 0 }, readFixed4, false), 1u);

    struct Case
    {
        const char* what;
        std::function<void()> read;
        const char* error;
    };
    // The 4-byte payload has the right size for readFixed4, so there the flag alone causes the
    // error.
    const Case cases[] = {
        { "counted as fixed", [&] { run ({ 1, 1 }, readCountedLength, false); }, "reading compressed as uncompressed" },
        { "64-bit as fixed", [&] { run ({ 1 }, readUnsigned64, false); }, "reading compressed as uncompressed" },
        { "fixed 4 as variable", [&] { run ({ 1, 0, 0, 0 }, readFixed4, true); }, "reading uncompressed as compressed" },
        { "variable 32 of 5 bytes", [&] { run ({ 1, 2, 3, 4, 5 }, readUnsigned32, true); }, "wrong property size" },
        { "signed 32 of 8 bytes", [&] { run (Bytes (8, 0), readSigned32, true); }, "wrong property size" },
        { "fixed 32 of 2 bytes", [&] { run ({ 1, 2 }, readUnsigned32, false); }, "wrong property size" },
        { "fixed 4 of 5 bytes", [&] { run ({ 1, 2, 3, 4, 5 }, readFixed4, false); }, "wrong property size" },
        { "64-bit of 9 bytes", [&] { run (Bytes (9, 0), readUnsigned64, true); }, "wrong property size" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (errorText (c.read), c.error) << c.what;
}

} // namespace ksl_detail_test
