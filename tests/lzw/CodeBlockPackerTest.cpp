#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "CodeBlockPacker.hpp"
#include "MemoryOutputStream.hpp"

namespace lzw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMinCodeSize = 8;

struct Code {
    std::uint16_t code;
    std::uint16_t width;
};

// Codes of 3 to 12 bits, each within its width.
std::vector<Code> randomCodes(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Code> codes(20000);
    for (Code& code : codes) {
        code.width = static_cast<std::uint16_t>(3 + random() % 10);
        code.code = static_cast<std::uint16_t>(random() & ((1U << code.width) - 1));
    }
    return codes;
}

Bytes packed(const std::vector<Code>& codes) {
    host::MemoryOutputStream stream;
    {
        CodeBlockPacker packer(stream, kMinCodeSize);
        for (const Code& code : codes) packer.writeCode(code.code, code.width);
    }
    return stream.bytes();
}

// The image data a packer must produce for the given code bytes: size byte,
// full sub-blocks of 255, the rest, terminator.
Bytes framed(const Bytes& codeBytes) {
    Bytes out = {kMinCodeSize};
    for (std::size_t at = 0; at < codeBytes.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, codeBytes.size() - at);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), codeBytes.begin() + at, codeBytes.begin() + at + length);
    }
    out.push_back(0x00);
    return out;
}

class SubBlockFramingTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SubBlockFramingTest, FullSubBlocksThenTheRest) {
    Bytes codeBytes(GetParam());
    std::vector<Code> codes;
    for (std::size_t i = 0; i < codeBytes.size(); ++i) {
        codeBytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        codes.push_back({codeBytes[i], 8});
    }
    EXPECT_EQ(packed(codes), framed(codeBytes));
}

// 255 bytes: one sub-block and directly the terminator; 256: 255 and 1.
INSTANTIATE_TEST_SUITE_P(DataBytes, SubBlockFramingTest,
                         ::testing::Values(0, 1, 254, 255, 256, 509, 510, 511, 1000),
                         ::testing::PrintToStringParamName());

TEST(CodeBlockPackerTest, FramingOfExactly255And256Bytes) {
    const Bytes one = packed(std::vector<Code>(255, Code{0xAB, 8}));
    ASSERT_EQ(one.size(), 1U + 1 + 255 + 1);
    EXPECT_EQ(one[1], 255);
    EXPECT_EQ(one.back(), 0x00);
    const Bytes two = packed(std::vector<Code>(256, Code{0xAB, 8}));
    ASSERT_EQ(two.size(), 1U + 1 + 255 + 1 + 1 + 1);
    EXPECT_EQ(two[1], 255);
    EXPECT_EQ(two[257], 1);
    EXPECT_EQ(two[258], 0xAB);
    EXPECT_EQ(two.back(), 0x00);
}

struct PaddingCase {
    const char* name;
    std::vector<Code> codes;
    Bytes codeBytes;
};

void PrintTo(const PaddingCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PaddingTest : public ::testing::TestWithParam<PaddingCase> {};

// T code bits take ceil(T / 8) bytes; the unused high bits are zero.
TEST_P(PaddingTest, LastByteCompletedWithZeros) {
    EXPECT_EQ(packed(GetParam().codes), framed(GetParam().codeBytes));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, PaddingTest,
    ::testing::Values(PaddingCase{"ThreeBits", {{5, 3}}, {0x05}},
                      PaddingCase{"TenBits", {{0x3FF, 10}}, {0xFF, 0x03}},
                      PaddingCase{"SixteenBits", {{0xABC, 12}, {0xD, 4}}, {0xBC, 0xDA}},
                      PaddingCase{"ThirtyTwoBitsExactly",
                                  {{0xFFF, 12}, {0x000, 12}, {0xA5, 8}},
                                  {0xFF, 0x0F, 0x00, 0xA5}},
                      PaddingCase{"PastThirtyTwoBits",
                                  {{0xFFF, 12}, {0x000, 12}, {0x5, 3}, {0x7FF, 11}},
                                  {0xFF, 0x0F, 0x00, 0xFD, 0x3F}}),
    [](const ::testing::TestParamInfo<PaddingCase>& info) { return info.param.name; });

// Bit by bit, least significant bit first: what the packer must agree with
// for any mix of widths.
Bytes packBitByBit(const std::vector<Code>& codes) {
    Bytes bytes;
    std::size_t bit = 0;
    for (const Code& code : codes) {
        for (std::uint16_t i = 0; i < code.width; ++i, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>(((code.code >> i) & 1U) << (bit % 8));
        }
    }
    return bytes;
}

TEST(CodeBlockPackerTest, MixedWidthsAgreeWithBitByBitPacking) {
    const std::vector<Code> codes = randomCodes(11);
    EXPECT_EQ(packed(codes), framed(packBitByBit(codes)));
}

// Which append a code goes through, on state held by the caller as the
// encoder's loops hold it: with a branch on a completed word, without one,
// or switching between the two every few codes as the encoder does between
// its loops.
enum class AppendPath { WithBranch, WithoutBranch, Switching };

class AppendPathTest : public ::testing::TestWithParam<AppendPath> {};

TEST_P(AppendPathTest, AgreesWithBitByBitPackingAcrossSubBlocks) {
    const std::vector<Code> codes = randomCodes(5);
    host::MemoryOutputStream stream;
    {
        CodeBlockPacker packer(stream, kMinCodeSize);
        CodeBlockPacker::State state = packer.state();
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const bool withBranch = GetParam() == AppendPath::WithBranch ||
                                    (GetParam() == AppendPath::Switching && (i / 7) % 2 == 0);
            if (withBranch) {
                packer.appendCode(state, codes[i].code, codes[i].width);
            } else {
                packer.appendCodeUnpredictable(state, codes[i].code, codes[i].width);
            }
        }
        packer.setState(state);
    }
    EXPECT_EQ(stream.bytes(), framed(packBitByBit(codes)));
}

INSTANTIATE_TEST_SUITE_P(Paths, AppendPathTest,
                         ::testing::Values(AppendPath::WithBranch, AppendPath::WithoutBranch,
                                           AppendPath::Switching));

}  // namespace
}  // namespace lzw::test
