/*
 * Pins the primitives of the stored format to literal values: the hash from element name to id,
 * the check byte of an element header, and the path of ids that leads to a nested element. A
 * change to the hash or the check table would alter what streams contain, so the expected numbers
 * are written out, not computed. No test here builds a stream or shares state with another.
 */
#include "serialization/KslTestUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace ksl_format_test
{

using namespace ksl::test;

TEST (KslFormat, ElementIdsAreFnv1aOfTheName)
{
    struct Case
    {
        const char* name;
        std::uint32_t id;
    };
    const Case cases[] = {
        { "sequencer-0", 0xb3075f6b },
        { "sequencer-1", 0xb2075dd8 },
        { "sequencer-2", 0xb5076291 },
        { "sequencer-3", 0xb40760fe },
        { "sequencer-4", 0xb70765b7 },
        { "sequencer-5", 0xb6076424 },
        { "performanceManager", 0x0af1718c },
        { "infinityActive", 0x30a8f91b },
        { "pattern", 0x873d0129 },
        { "remixIndex", 0x797f689a },
        { "noteFormatVersion", 0xe2dc4db6 },
        { "", 0x811c9dc5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ksl::elementId (c.name), c.id) << c.name;

    static_assert (ksl::elementId ("sequencer-0") == 0xb3075f6b, "usable at compile time");
}

TEST (KslFormat, CheckByteMatchesKnownHeaders)
{
    EXPECT_EQ (ksl::checkByte (0, 0, 0), 0x2f);  // empty root
    EXPECT_EQ (ksl::checkByte (0, 0, 22), 0x1f); // root of the one-element example
    EXPECT_EQ (ksl::checkByte (0xb3075f6b, 0, 8), 0xd9);

    // The header of the call above as 13 little-endian bytes: id 0xb3075f6b, type 0, then size 8
    // in eight bytes.
    const std::uint8_t header[13] = { 0x6b, 0x5f, 0x07, 0xb3, 0, 8, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (ksl::checkByte (header), 0xd9);
}

TEST (KslFormat, CheckByteTableIsAPermutation)
{
    // Over one byte b the check is T[1 ^ b], so the 256 single-byte checks are the table itself.
    std::set<int> seen;
    // b is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int b = 0; b < 256; ++b)
    {
        const auto byte = (std::uint8_t) b;
        seen.insert (ksl::checkByte (&byte, 1));
    }
    EXPECT_EQ (seen.size(), 256u);

    // Spot checks of the table's corners: T[0], T[15], T[128], T[255].
    auto entry = [] (int index) { const auto b = (std::uint8_t) (index ^ 1); return ksl::checkByte (&b, 1); };
    EXPECT_EQ (entry (0), 0xac);
    EXPECT_EQ (entry (15), 0x58);
    EXPECT_EQ (entry (128), 0xfd);
    EXPECT_EQ (entry (255), 0x67);
}

TEST (KslFormat, ElementPathHoldsSixteenIds)
{
    ksl::ElementPath path;
    // Ids 100 to 115 fill the path, so prefix (2) ends in 101 and a seventeenth append throws.
    for (std::uint32_t i = 0; i < 16; ++i)
        path.append (i + 100);
    EXPECT_EQ (path.size(), 16);
    EXPECT_EQ (path.last(), 115u);
    EXPECT_EQ (path.prefix (2).size(), 2);
    EXPECT_EQ (path.prefix (2).last(), 101u);
    EXPECT_THROW (path.append (1), std::length_error);

    const ksl::ElementPath single = 7u;
    EXPECT_EQ (single.size(), 1);
    EXPECT_EQ (single[0], 7u);
}

} // namespace ksl_format_test
