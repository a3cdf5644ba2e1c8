#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "GiflibImageDataDecoder.hpp"
#include "ImageDataEncoding.hpp"
#include "IndexCorpus.hpp"
#include "StrictImageDataDecoder.hpp"

namespace lzw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Long enough that even 2-bit noise fills the 4,096-code table a few times.
constexpr std::uint16_t kWidth = 400;
constexpr std::uint16_t kHeight = 300;
// One clear begins every stream; the rest mark a full table.
constexpr std::size_t kMinFullTables = 3;

enum class Content {
    // Short strings: many clears, every slot a fresh one.
    Noise,
    // Runs of one index, then noise, in segments whose runs change value: a
    // slot left over from the previous table would match a string that the
    // decoder no longer has.
    RunsBetweenNoise,
};

struct FullTableCase {
    std::uint16_t pixelBits;
    Content content;
};

std::string caseName(const FullTableCase& testCase) {
    return std::string(testCase.content == Content::Noise ? "Noise" : "RunsBetweenNoise") +
           std::to_string(testCase.pixelBits) + "Bits";
}

void PrintTo(const FullTableCase& testCase, std::ostream* out) {
    *out << caseName(testCase);
}

Bytes runsBetweenNoise(std::size_t count, std::uint16_t pixelBits) {
    const std::uint32_t valueMask = (1U << pixelBits) - 1;
    std::mt19937 random(pixelBits);
    Bytes indices;
    for (std::uint32_t segment = 0; indices.size() < count; ++segment) {
        const auto runValue = static_cast<std::uint8_t>(segment & valueMask);
        indices.insert(indices.end(), 1 + random() % 300, runValue);
        const Bytes between = noise(1 + random() % 2000, pixelBits, random());
        indices.insert(indices.end(), between.begin(), between.end());
    }
    indices.resize(count);
    return indices;
}

Bytes indicesFor(const FullTableCase& testCase) {
    constexpr std::size_t kCount = static_cast<std::size_t>(kWidth) * kHeight;
    return testCase.content == Content::Noise ? noise(kCount, testCase.pixelBits, 99)
                                              : runsBetweenNoise(kCount, testCase.pixelBits);
}

std::size_t fullTables(const StrictDecoding& decoded, std::uint16_t pixelBits) {
    const std::uint16_t clearCode = 1U << std::max<std::uint16_t>(pixelBits, 2);
    const auto clears = std::count_if(decoded.codes.begin(), decoded.codes.end(),
                                      [&](const ReadCode& read) { return read.code == clearCode; });
    return static_cast<std::size_t>(clears) - 1;
}

class LzwFullTableTest : public ::testing::TestWithParam<FullTableCase> {};

TEST_P(LzwFullTableTest, StreamsThroughManyFullTablesDecode) {
    const Bytes indices = indicesFor(GetParam());
    const Bytes imageData = encodeImageData(indices, GetParam().pixelBits);

    const StrictDecoding decoded = decodeStrictly(imageData);
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.indices == indices);
    EXPECT_GE(fullTables(decoded, GetParam().pixelBits), kMinFullTables);

    const auto viaGiflib = decodeWithGiflib(imageData, kWidth, kHeight);
    ASSERT_TRUE(viaGiflib.has_value());
    EXPECT_TRUE(*viaGiflib == indices);
}

std::vector<FullTableCase> everyWidthAndContent() {
    std::vector<FullTableCase> cases;
    for (std::uint16_t pixelBits = 2; pixelBits <= 8; ++pixelBits) {
        cases.push_back({pixelBits, Content::Noise});
        cases.push_back({pixelBits, Content::RunsBetweenNoise});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPixelWidth, LzwFullTableTest,
                         ::testing::ValuesIn(everyWidthAndContent()),
                         [](const ::testing::TestParamInfo<FullTableCase>& info) {
                             return caseName(info.param);
                         });

}  // namespace
}  // namespace lzw::test
