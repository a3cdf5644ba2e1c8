// Colours counted by their distance to the nearest centre: each keeps its
// channels, its count grows by d² / scale of itself, and the nearest centre
// is found among centres rounded to levels, so d may exceed the exact least
// distance by no more than what rounding the colour and the centres moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ErrorImportance.hpp"

namespace {

using host::WeightedColor;

double distance(const WeightedColor& a, const WeightedColor& b) {
    const double dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

TEST(ErrorImportanceTest, CountsGrowByTheSquaredDistanceToTheNearestCentre) {
    const std::vector<WeightedColor> centres{{10, 10, 10, 1}, {200, 50, 90.5f, 1}};
    struct Case {
        WeightedColor color;
        float weight;
    };
    const float scale = 150;
    const Case cases[] = {
        {{10, 10, 10, 3}, 3},                      // on a centre
        {{22, 10, 10, 2}, 2 * (1 + 144 / scale)},  // 12 levels off
        {{200, 50, 80.5f, 1}, 1 + 100 / scale},    // a fractional centre
        {{120, 30, 50, 5}, 5 * (1 + (80 * 80 + 20 * 20 + 40.5f * 40.5f) / scale)},  // the far one
    };
    std::vector<WeightedColor> colors;
    for (const Case& c : cases) colors.push_back(c.color);
    const std::vector<WeightedColor> weighed = host::weighedByError(colors, centres, scale, 4);
    ASSERT_EQ(weighed.size(), colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(weighed[i].red, colors[i].red) << i;
        EXPECT_EQ(weighed[i].green, colors[i].green) << i;
        EXPECT_EQ(weighed[i].blue, colors[i].blue) << i;
        EXPECT_NEAR(weighed[i].weight, cases[i].weight, 1e-4 * cases[i].weight) << i;
    }
}

TEST(ErrorImportanceTest, NearlyTheNearestCentreOnAnyNumberOfThreads) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> level(0, 255);
    std::vector<WeightedColor> centres(256), colors(20000);
    for (WeightedColor& c : centres) c = {level(random), level(random), level(random), 1};
    for (WeightedColor& c : colors) c = {level(random), level(random), level(random), 2};
    const float scale = 150;
    const std::vector<WeightedColor> single = host::weighedByError(colors, centres, scale, 1);
    const std::vector<WeightedColor> eight = host::weighedByError(colors, centres, scale, 8);
    ASSERT_EQ(single.size(), colors.size());
    ASSERT_EQ(eight.size(), colors.size());
    // Rounding moves a colour and each centre by at most half a level per
    // channel: the centre taken is at most twice that farther than the nearest.
    const double slack = 2 * 2 * std::sqrt(3.0) / 2;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(single[i].red, eight[i].red) << i;
        EXPECT_EQ(single[i].green, eight[i].green) << i;
        EXPECT_EQ(single[i].blue, eight[i].blue) << i;
        EXPECT_EQ(single[i].weight, eight[i].weight) << i;
        double nearest = distance(colors[i], centres[0]);
        for (const WeightedColor& c : centres) nearest = std::min(nearest, distance(colors[i], c));
        const double taken = std::sqrt((single[i].weight / colors[i].weight - 1) * scale);
        EXPECT_GE(taken, nearest - 1e-2) << i;
        EXPECT_LE(taken, nearest + slack) << i;
    }
}

}  // namespace
