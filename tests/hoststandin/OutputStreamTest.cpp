/*
 * Writes bytes, integers and blocks to a stream kept in memory and examines the bytes, the
 * position and the error word. The integer format has to be chosen before the integers are
 * written, as it decides their byte order. Once a word that counts as an error is set, later
 * writes, seeks and further errors have no effect, and the tests rely on that state lasting for
 * the life of the stream.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MemoryOutputStream.hpp"

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ByteOrderCase {
    std::uint16_t integerFormat;
    Bytes expected;
};

class ByteOrderTest : public ::testing::TestWithParam<ByteOrderCase> {};

// The single byte is the same in both orders; 1 + 2 + 4 bytes put the position at 7.
TEST_P(ByteOrderTest, WritesIntegersInTheSelectedOrder) {
    MemoryOutputStream stream;
    stream.setIntegerFormat(GetParam().integerFormat);
    stream.writeByte(0xAB);
    stream.writeUInt16(0x1234);
    stream.writeUInt32(0x89ABCDEF);
    EXPECT_EQ(stream.bytes(), GetParam().expected);
    EXPECT_EQ(stream.position(), 7u);
}

// Neither 0 nor 0xFFFE is the little-endian value, and both must write the high byte first.
INSTANTIATE_TEST_SUITE_P(
    Formats, ByteOrderTest,
    ::testing::Values(ByteOrderCase{kIntegerFormatLittleEndian,
                                    {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}},
                      ByteOrderCase{0, {0xAB, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}},
                      ByteOrderCase{0xFFFE, {0xAB, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}}));

TEST(OutputStreamTest, RelativeSeekLeavesZeroBytes) {
    MemoryOutputStream stream;
    stream.writeByte(0x11);
    // The seek moves from 1 to 766, so bytes 1 to 765 are the gap and the next write lands on the
    // last of 767 bytes.
    stream.seekRelative(765);
    stream.writeByte(0x22);
    ASSERT_EQ(stream.bytes().size(), 767u);
    EXPECT_EQ(stream.bytes().front(), 0x11);
    EXPECT_EQ(stream.bytes().back(), 0x22);
    for (std::size_t i = 1; i < 766; ++i) ASSERT_EQ(stream.bytes()[i], 0) << "byte " << i;
    EXPECT_EQ(stream.position(), 767u);
}

TEST(OutputStreamTest, ErrorWordRule) {
    struct Case {
        std::uint32_t word;
        bool isError;
    };
    // The rows fit one rule: a word is an error when its top bit is clear and any of its low 30
    // bits is set. So 0x4000'0001 is one, while 0x4000'0000 and 0x8000'0001 are not.
    const Case cases[] = {
        {kStreamErrorNone, false},    {kStreamErrorWriteFailed, true},
        {kStreamErrorDiskFull, true}, {kStreamErrorBrokenPipe, true},
        {0x4000'0000, false},         {0x4000'0001, true},
        {0x8000'0001, false},         {0x3FFF'FFFF, true},
        {0xC000'0000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isStreamError(c.word), c.isError) << std::hex << c.word;
}

// Writes of every kind, each of which must be dropped after the error.
void writeOneOfEach(OutputStream& stream) {
    const std::uint8_t block[2] = {1, 2};
    stream.writeByte(1);
    stream.writeUInt16(2);
    stream.writeUInt32(3);
    stream.writeBlock(block, sizeof block);
    stream.seekRelative(1);
}

// Four bytes fill the stream exactly without an error; it is the fifth that fails.
TEST(OutputStreamTest, CapacityLimitFailsLikeAFullDiskAndTheErrorSticks) {
    MemoryOutputStream stream(4);
    stream.writeUInt16(0xAAAA);
    stream.writeUInt16(0xBBBB);
    EXPECT_EQ(stream.error(), kStreamErrorNone);
    stream.writeByte(0xCC);
    EXPECT_EQ(stream.error(), kStreamErrorDiskFull);
    EXPECT_EQ(stream.bytes().size(), 4u);
    EXPECT_EQ(stream.position(), 4u);

    // The first error wins: a later one must not replace it.
    stream.setError(kStreamErrorWriteFailed);
    writeOneOfEach(stream);
    EXPECT_EQ(stream.error(), kStreamErrorDiskFull);
    EXPECT_EQ(stream.bytes().size(), 4u);
    EXPECT_EQ(stream.position(), 4u);
}

// A seek past the limit must not stop halfway: the position stays 0, and the following byte is
// dropped although it would have fitted.
TEST(OutputStreamTest, SeekBeyondCapacityFails) {
    MemoryOutputStream stream(10);
    stream.seekRelative(11);
    EXPECT_EQ(stream.error(), kStreamErrorDiskFull);
    EXPECT_EQ(stream.position(), 0u);
    stream.writeByte(1);
    EXPECT_TRUE(stream.bytes().empty());
}

// By the rule above 0x8000'0001 is no error, so the byte is written, and a real error set
// afterwards must still be recorded.
TEST(OutputStreamTest, IgnoredErrorWordDoesNotStopWrites) {
    MemoryOutputStream stream;
    stream.setError(0x8000'0001);
    stream.writeByte(7);
    EXPECT_EQ(stream.bytes(), Bytes{7});
    stream.setError(kStreamErrorBrokenPipe);
    EXPECT_EQ(stream.error(), kStreamErrorBrokenPipe);
}

}  // namespace
}  // namespace host
