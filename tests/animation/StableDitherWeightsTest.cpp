// The animation's error diffusion passes half a changed pixel's error on,
// with the Floyd-Steinberg weights: 7/32 ahead, and 3/32, 5/32 and 1/32 to
// the row below, behind, under and ahead. A grey of 32 on a black-and-white
// palette leaves an error of 32, and each neighbour shows its share
// exactly: it turns white when its own level plus the share reaches 128,
// and stays black one level lower. Black and white pixels match the palette
// and pass nothing on.
#include <gtest/gtest.h>

#include <vector>

#include "AreaPixels.hpp"
#include "NearestColorSearch.hpp"
#include "StableMapping.hpp"

namespace {

using animation::Pixel;

constexpr Pixel kBlack = animation::opaquePixel(0x000000);
constexpr Pixel kWhite = animation::opaquePixel(0xFFFFFF);

struct WeightCase {
    const char* name;
    // Grey levels of two rows of four pixels; the first row runs left to
    // right, the second back.
    std::vector<std::uint8_t> levels;
    int checkedX;
    int checkedY;
    Pixel expected;
};

void PrintTo(const WeightCase& weightCase, std::ostream* out) {
    *out << weightCase.name;
}

// Shares of an error of 32: 7 ahead, 5 under, 3 behind and 1 ahead below.
const WeightCase kWeightCases[] = {
    {"AheadReachesWhite", {32, 121, 0, 0, 0, 0, 0, 0}, 1, 0, kWhite},
    {"AheadStaysBlack", {32, 120, 0, 0, 0, 0, 0, 0}, 1, 0, kBlack},
    {"BelowReachesWhite", {32, 0, 0, 0, 123, 0, 0, 0}, 0, 1, kWhite},
    {"BelowStaysBlack", {32, 0, 0, 0, 122, 0, 0, 0}, 0, 1, kBlack},
    {"BelowAheadReachesWhite", {32, 0, 0, 0, 0, 127, 0, 0}, 1, 1, kWhite},
    {"BelowAheadStaysBlack", {32, 0, 0, 0, 0, 126, 0, 0}, 1, 1, kBlack},
    {"BelowBehindReachesWhite", {0, 0, 0, 32, 0, 0, 125, 255}, 2, 1, kWhite},
    {"BelowBehindStaysBlack", {0, 0, 0, 32, 0, 0, 124, 255}, 2, 1, kBlack},
};

class StableDitherWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(StableDitherWeights, CarryEachNeighbourItsShareOfHalfTheError) {
    const WeightCase& c = GetParam();
    constexpr host::Size kSize{4, 2};
    animation::Canvas source(kSize);
    for (int y = 0; y < kSize.height; ++y) {
        for (int x = 0; x < kSize.width; ++x) {
            const std::uint32_t level = c.levels[std::size_t(4) * std::size_t(y) + std::size_t(x)];
            source.at(x, y) = animation::opaquePixel(level * 0x010101);
        }
    }
    host::NearestColorSearch search({{0, 0, 0}, {255, 255, 255}}, 0);
    animation::Canvas shown(kSize);
    animation::mapFrameStably(animation::AreaPixels(source), nullptr, search, true, 1, shown);
    EXPECT_EQ(shown.at(c.checkedX, c.checkedY), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, StableDitherWeights, ::testing::ValuesIn(kWeightCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
