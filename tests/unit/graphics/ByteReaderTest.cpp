// The byte reader under our parsers: fields in either byte order up to the very last byte, and
// nothing from beyond it however large the count or offset a file claims.
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

#include "ByteReader.h"

namespace {

const unsigned char Bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
constexpr ByteOrder Little = ByteOrder::LittleEndian;
constexpr ByteOrder Big = ByteOrder::BigEndian;

std::uint32_t Read(ByteReader& reader, int size)
{
    switch (size) {
    case 1:
        return reader.U8();
    case 2:
        return reader.U16();
    default:
        return reader.U32();
    }
}

TEST(ByteReader, ReadsEitherByteOrderUpToTheLastByteAndNoFurther)
{
    const struct {
        const char* name;
        ByteOrder order;
        std::uint64_t at;
        int size;
        std::uint32_t value;  // 0 for a read past the end
    } cases[] = {  // each read ends at the end or past it
        {"16 bits little-endian to the last byte", Little, 3, 2, 0x9A78},
        {"16 bits big-endian to the last byte", Big, 3, 2, 0x789A},
        {"32 bits little-endian to the last byte", Little, 1, 4, 0x9A785634},
        {"32 bits big-endian to the last byte", Big, 1, 4, 0x3456789A},
        {"the last byte", Big, 4, 1, 0x9A},
        {"32 bits one byte past the end", Big, 2, 4, 0},
        {"16 bits at the end", Little, 5, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader(Bytes, c.order);
        ASSERT_TRUE(reader.Seek(c.at));
        EXPECT_EQ(reader.Has(c.size), c.value != 0);
        EXPECT_EQ(Read(reader, c.size), c.value);
        // Either way the reader is now at the end.
        EXPECT_FALSE(reader.Has(1));
        EXPECT_EQ(reader.U8(), 0u);
    }
}

TEST(ByteReader, CountsAndOffsetsPastTheEndReadNothing)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    ByteReader reader(Bytes, Big);
    EXPECT_TRUE(reader.Skip(1));
    EXPECT_FALSE(reader.Has(largest));
    EXPECT_FALSE(reader.Has(std::uint64_t(1) << 32));
    EXPECT_EQ(reader.Text(5), "");
    EXPECT_EQ(reader.U8(), 0u);  // the failed read above went to the end

    EXPECT_TRUE(reader.Seek(5));  // the end itself
    EXPECT_FALSE(reader.Seek(6));
    EXPECT_FALSE(reader.Seek(largest));
    EXPECT_TRUE(reader.Seek(3));
    EXPECT_FALSE(reader.Skip(largest));
    EXPECT_EQ(reader.Text(1), "");
    EXPECT_TRUE(reader.Seek(3));
    EXPECT_EQ(reader.Text(2), "\x78\x9A");
}

}  // namespace
