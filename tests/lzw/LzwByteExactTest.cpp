#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "ImageDataEncoding.hpp"
#include "LzwEncoder.hpp"
#include "MemoryOutputStream.hpp"
#include "StrictImageDataDecoder.hpp"

namespace lzw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ByteExactCase {
    const char* name;
    std::uint16_t pixelBits;
    std::vector<Bytes> calls;
    Bytes expected;
};

void PrintTo(const ByteExactCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const Bytes kRow = {0, 1, 2, 3, 4};
const Bytes kThreeRows = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
const Bytes kThreeRowsImageData = {0x08, 0x0E, 0x00, 0x01, 0x04, 0x10, 0x30, 0x80, 0x80,
                                   0x40, 0x82, 0x06, 0x07, 0x16, 0x0C, 0x08, 0x00};
const Bytes kWidenedEnd = {0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1};
// The 48 data code bits end on a byte boundary and the decoder has widened
// to 4 bits, so the end code takes 4 bits of one more byte.
const Bytes kWidenedEndImageData = {0x02, 0x07, 0x04, 0x02, 0x02, 0x13, 0x21, 0x51, 0x00, 0x00};

class LzwByteExactTest : public ::testing::TestWithParam<ByteExactCase> {};

TEST_P(LzwByteExactTest, WritesExactImageData) {
    const ByteExactCase& testCase = GetParam();
    host::MemoryOutputStream stream;
    LzwEncoder encoder;
    encoder.start(stream, testCase.pixelBits);
    for (const Bytes& call : testCase.calls) {
        encoder.compress(call.data(), static_cast<std::uint32_t>(call.size()));
    }
    encoder.finish();
    EXPECT_EQ(stream.bytes(), testCase.expected);
    EXPECT_EQ(decodeStrictly(stream.bytes()).error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LzwByteExactTest,
    ::testing::Values(
        ByteExactCase{"NoIndices", 8, {}, {0x08, 0x03, 0x00, 0x03, 0x02, 0x00}},
        ByteExactCase{"OnlyEmptyCalls", 8, {{}, {}, {}}, {0x08, 0x03, 0x00, 0x03, 0x02, 0x00}},
        ByteExactCase{"OneIndex", 8, {{7}}, {0x08, 0x04, 0x00, 0x0F, 0x04, 0x04, 0x00}},
        ByteExactCase{
            "EmptyCallsAround", 8, {{}, {7}, {}}, {0x08, 0x04, 0x00, 0x0F, 0x04, 0x04, 0x00}},
        ByteExactCase{"TenZeros",
                      8,
                      {Bytes(10, 0)},
                      {0x08, 0x07, 0x00, 0x01, 0x08, 0x1C, 0x48, 0x30, 0x20, 0x00}},
        ByteExactCase{"ThreeRows", 8, {kRow, kRow, kRow}, kThreeRowsImageData},
        ByteExactCase{"ThreeRowsInOneCall", 8, {kThreeRows}, kThreeRowsImageData},
        ByteExactCase{"OnePixelBitNoIndices", 1, {}, {0x02, 0x01, 0x2C, 0x00}},
        ByteExactCase{"OnePixelBit", 1, {{0, 1}}, {0x02, 0x02, 0x44, 0x0A, 0x00}},
        ByteExactCase{"ZeroPixelBitsAsOne", 0, {{0, 1}}, {0x02, 0x02, 0x44, 0x0A, 0x00}},
        ByteExactCase{
            "PixelBitsAboveEightAsEight", 12, {{7}}, {0x08, 0x04, 0x00, 0x0F, 0x04, 0x04, 0x00}},
        ByteExactCase{"EndCodeWidened", 2, {kWidenedEnd}, kWidenedEndImageData},
        ByteExactCase{"EndCodeWidenedSplit",
                      2,
                      {{0, 0, 1}, {}, {0, 2, 0, 3}, {1}, {1, 2, 1}},
                      kWidenedEndImageData}),
    [](const ::testing::TestParamInfo<ByteExactCase>& info) { return info.param.name; });

struct CodeWidthCase {
    const char* name;
    Bytes indices;
    std::uint16_t lastDataCodeWidth;
    std::uint16_t endCodeWidth;
    std::size_t codeBits;
};

void PrintTo(const CodeWidthCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class LzwCodeWidthTest : public ::testing::TestWithParam<CodeWidthCase> {};

// The width of the last codes as a decoder reads them: the end code is
// wider exactly when the decoder widened on the last data code.
TEST_P(LzwCodeWidthTest, EndCodeHasTheDecodersWidth) {
    const CodeWidthCase& testCase = GetParam();
    const StrictDecoding decoded = decodeStrictly(encodeImageData(testCase.indices, 8));
    ASSERT_EQ(decoded.error, "");
    ASSERT_GE(decoded.codes.size(), 3U);
    EXPECT_EQ(decoded.codes[decoded.codes.size() - 2].width, testCase.lastDataCodeWidth);
    EXPECT_EQ(decoded.codes.back().width, testCase.endCodeWidth);
    EXPECT_EQ(decoded.codeBits, testCase.codeBits);
    EXPECT_EQ(decoded.indices, testCase.indices);
}

Bytes distinctBytes() {
    Bytes indices(255);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i);
    return indices;
}

INSTANTIATE_TEST_SUITE_P(
    Finish, LzwCodeWidthTest,
    ::testing::Values(
        // Next free code 512 at finish: 9 + 255 * 9 + 10 bits, still 290 bytes.
        CodeWidthCase{"DistinctBytes", distinctBytes(), 9, 10, 9 + 255 * 9 + 10},
        // 199 strings of growing length cover 19,900 zeros; the rest is the
        // 200th. Next free code 457: no widening.
        CodeWidthCase{"RunStaysAtNineBits", Bytes(20000, 0), 9, 9, 9 + 200 * 9 + 9},
        // 255 nine-bit strings cover 32,640 zeros; one more zero is a 10-bit code.
        CodeWidthCase{"RunReachesTenBits", Bytes(32641, 0), 10, 10, 9 + 255 * 9 + 10 + 10}),
    [](const ::testing::TestParamInfo<CodeWidthCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lzw::test
