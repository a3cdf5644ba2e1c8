// The still path's error diffusion carries a pixel's error to its
// neighbours with the Floyd-Steinberg weights: 7/16 ahead, and 3/16, 5/16
// and 1/16 to the row below, behind, under and ahead. A grey of 20 on a
// black-and-white palette leaves an error of 20, and each neighbour shows
// that weight exactly: it turns white when its own level plus its share
// reaches 128, and stays black one level lower.
#include <gtest/gtest.h>

#include <vector>

#include "HostBitmap.hpp"
#include "PaletteMapping.hpp"

namespace {

constexpr std::uint8_t kBlackIndex = 0;
constexpr std::uint8_t kWhiteIndex = 1;

struct WeightCase {
    const char* name;
    // Grey levels of two rows of four pixels; the first row runs left to
    // right, the second back. Black runs pass no error on.
    std::vector<std::uint8_t> levels;
    int checkedX;
    int checkedY;
    std::uint8_t expected;
};

void PrintTo(const WeightCase& weightCase, std::ostream* out) {
    *out << weightCase.name;
}

// Sources of the error at the start or the end of the first row, which
// count as neither flat nor busy and pass all of it on. Shares, rounded to
// levels: 7/16 of 20 is 9, 5/16 is 6, 3/16 is 4 and 1/16 is 1.
const WeightCase kWeightCases[] = {
    {"AheadReachesWhite", {20, 119, 0, 0, 0, 0, 0, 0}, 1, 0, kWhiteIndex},
    {"AheadStaysBlack", {20, 118, 0, 0, 0, 0, 0, 0}, 1, 0, kBlackIndex},
    {"BelowReachesWhite", {20, 0, 0, 0, 122, 0, 0, 0}, 0, 1, kWhiteIndex},
    {"BelowStaysBlack", {20, 0, 0, 0, 121, 0, 0, 0}, 0, 1, kBlackIndex},
    {"BelowAheadReachesWhite", {20, 0, 0, 0, 0, 127, 0, 0}, 1, 1, kWhiteIndex},
    {"BelowAheadStaysBlack", {20, 0, 0, 0, 0, 126, 0, 0}, 1, 1, kBlackIndex},
    {"BelowBehindReachesWhite", {0, 0, 0, 20, 0, 0, 124, 255}, 2, 1, kWhiteIndex},
    {"BelowBehindStaysBlack", {0, 0, 0, 20, 0, 0, 123, 255}, 2, 1, kBlackIndex},
};

class DiffusionWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(DiffusionWeights, CarryEachNeighbourItsShareOfTheError) {
    const WeightCase& c = GetParam();
    host::HostBitmap source({4, 2}, host::PixelFormat::Rgb24);
    for (int y = 0; y < 2; ++y) {
        std::uint8_t* row = source.mutableRow(y);
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t level = c.levels[std::size_t(4) * std::size_t(y) + std::size_t(x)];
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = level;
        }
    }
    const std::vector<host::PaletteEntry> palette = {{0, 0, 0}, {255, 255, 255}};
    host::HostBitmap target({4, 2}, host::PixelFormat::Palette8);
    host::mapToPalette(source, palette, 0, true, target, 1);
    EXPECT_EQ(target.row(c.checkedY)[c.checkedX], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, DiffusionWeights, ::testing::ValuesIn(kWeightCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
