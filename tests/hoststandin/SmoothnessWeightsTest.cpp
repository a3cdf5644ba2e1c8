#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "ExactColorCounts.hpp"
#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"
#include "SmoothnessWeights.hpp"

namespace host {
namespace {

// Every pixel of every rowStep-th row counted once, in the order of the rows.
std::vector<WeightedColor> plainCounts(const HostBitmap& image, std::int32_t rowStep) {
    ExactColorCounts counts;
    const Size size = image.sizePixels();
    for (std::int32_t y = 0; y < size.height; y += rowStep) {
        const std::uint8_t* rgb = image.row(y);
        for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
            EXPECT_TRUE(counts.add(makeColor(rgb[0], rgb[1], rgb[2]), 1));
        }
    }
    return counts.weightedColors();
}

struct SmoothnessCase {
    const char* name;
    Size size;
    std::int32_t rowStep;
};

class SmoothnessWeightsTest : public ::testing::TestWithParam<SmoothnessCase> {};

// Colour reduction tells a photograph by its plain counts or by these,
// whichever is done first, and clusters on the one it wants: both must hold
// the same colours in the same order, also when tasks of rows on several
// threads worked the counts out (the larger cases). Each pixel counts from 5
// (texture) to 16 (smooth).
TEST_P(SmoothnessWeightsTest, SameColoursInTheSameOrderAsThePlainCounts) {
    const SmoothnessCase& c = GetParam();
    const HostBitmap image = testing::makePhotoLikeImage(c.size, 7);
    const std::vector<WeightedColor> plain = plainCounts(image, c.rowStep);
    const std::optional<std::vector<WeightedColor>> weighted =
        smoothnessWeightedColors(image, c.rowStep);
    ASSERT_TRUE(weighted);
    ASSERT_EQ(weighted->size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const WeightedColor& p = plain[i];
        const WeightedColor& w = (*weighted)[i];
        ASSERT_TRUE(p.red == w.red && p.green == w.green && p.blue == w.blue) << "colour " << i;
        ASSERT_GE(w.weight, 5 * p.weight) << "colour " << i;
        ASSERT_LE(w.weight, 16 * p.weight) << "colour " << i;
    }
}

TEST_P(SmoothnessWeightsTest, AbandonedCountsGiveNothing) {
    const SmoothnessCase& c = GetParam();
    const HostBitmap image = testing::makePhotoLikeImage(c.size, 7);
    const std::atomic<bool> abandoned{true};
    EXPECT_FALSE(smoothnessWeightedColors(image, c.rowStep, &abandoned));
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothnessWeightsTest,
                         ::testing::Values(SmoothnessCase{"OneRow", {37, 1}, 1},
                                           SmoothnessCase{"EveryRow", {150, 131}, 1},
                                           SmoothnessCase{"EveryThirdRow", {64, 1600}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
