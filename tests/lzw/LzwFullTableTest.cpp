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

enum class Content {
    // Short strings: many clears, every slot a fresh one.
    Noise,
    // Runs of one index, then noise, in segments whose runs change value: a
    // slot left over from the previous table would match a string that the
    // decoder no longer has.
    RunsBetweenNoise,
    // Noise that fills the first table, then one run long enough for strings
    // of some hundreds of one index.
    LongRunAfterNoise,
};

struct ContentKind {
    Content content;
    const char* name;
    // Clear codes after the one that begins every stream.
    std::size_t minFullTables;
};

constexpr ContentKind kContents[] = {
    {Content::Noise, "Noise", 3},
    {Content::RunsBetweenNoise, "RunsBetweenNoise", 3},
    {Content::LongRunAfterNoise, "LongRunAfterNoise", 1},
};

struct FullTableCase {
    std::uint16_t pixelBits;
    ContentKind kind;
};

std::string caseName(const FullTableCase& testCase) {
    return testCase.kind.name + std::to_string(testCase.pixelBits) + "Bits";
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

Bytes longRunAfterNoise(std::size_t count, std::uint16_t pixelBits) {
    constexpr std::size_t kNoise = 30000;
    Bytes indices = noise(kNoise, pixelBits, 98);
    indices.resize(count, 1);
    return indices;
}

Bytes indicesFor(const FullTableCase& testCase) {
    constexpr std::size_t kCount = static_cast<std::size_t>(kWidth) * kHeight;
    switch (testCase.kind.content) {
        case Content::Noise:
            return noise(kCount, testCase.pixelBits, 99);
        case Content::RunsBetweenNoise:
            return runsBetweenNoise(kCount, testCase.pixelBits);
        case Content::LongRunAfterNoise:
            return longRunAfterNoise(kCount, testCase.pixelBits);
    }
    return {};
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
    EXPECT_GE(fullTables(decoded, GetParam().pixelBits), GetParam().kind.minFullTables);

    const auto viaGiflib = decodeWithGiflib(imageData, kWidth, kHeight);
    ASSERT_TRUE(viaGiflib.has_value());
    EXPECT_TRUE(*viaGiflib == indices);
}

std::vector<FullTableCase> everyWidthAndContent() {
    std::vector<FullTableCase> cases;
    for (std::uint16_t pixelBits = 2; pixelBits <= 8; ++pixelBits) {
        for (const ContentKind& kind : kContents) cases.push_back({pixelBits, kind});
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
