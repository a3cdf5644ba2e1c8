// k-means refines pass after pass and stops at the first pass that lowers
// the weighted squared error by less than a thousandth: checked against a
// plain Lloyd's iteration of the same passes on colours that converge
// slowly, where stopping one pass earlier or later leaves other centres.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KMeansRefinement.hpp"

namespace {

using host::WeightedColor;

constexpr double kMinimumGain = 1.0 / 1000;
constexpr int kMaxPasses = 32;

// Colours along the red axis, off the integers so that no colour lies
// halfway between two centres.
std::vector<WeightedColor> redLine() {
    std::vector<WeightedColor> colors;
    for (int i = 0; i < 2000; ++i) {
        colors.push_back({float(i) * 0.1f + 0.3f, 0, 0, float(1 + i % 3)});
    }
    return colors;
}

// One Lloyd pass: every colour to its nearest centre, each centre to the
// weighted mean of its colours; returns the error of the assignment.
double lloydPass(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres) {
    std::vector<double> sum(centres.size(), 0), weight(centres.size(), 0);
    double error = 0;
    for (const WeightedColor& color : colors) {
        std::size_t nearest = 0;
        for (std::size_t c = 1; c < centres.size(); ++c) {
            if (std::fabs(color.red - centres[c].red) <
                std::fabs(color.red - centres[nearest].red)) {
                nearest = c;
            }
        }
        const double distance = double(color.red - centres[nearest].red);
        error += double(color.weight) * distance * distance;
        sum[nearest] += double(color.weight) * color.red;
        weight[nearest] += color.weight;
    }
    for (std::size_t c = 0; c < centres.size(); ++c) {
        if (weight[c] > 0) centres[c] = {float(sum[c] / weight[c]), 0, 0, float(weight[c])};
    }
    return error;
}

TEST(KMeansStopRule, StopsAtTheFirstPassThatGainsLessThanAThousandth) {
    const std::vector<WeightedColor> colors = redLine();
    const std::vector<WeightedColor> start = {{0.1f, 0, 0, 1}, {0.8f, 0, 0, 1}, {1.5f, 0, 0, 1}};
    // The centres after each pass of the reference.
    std::vector<std::vector<WeightedColor>> after;
    std::vector<WeightedColor> centres = start;
    double previous = lloydPass(colors, centres);
    after.push_back(centres);
    std::size_t stop = 0;
    for (int pass = 1; pass < kMaxPasses + 2; ++pass) {
        const double error = lloydPass(colors, centres);
        after.push_back(centres);
        if (stop == 0 && (previous - error < kMinimumGain * previous || pass + 1 == kMaxPasses)) {
            stop = after.size() - 1;
        }
        previous = error;
    }
    ASSERT_GT(stop, 2u) << "the colours converge too fast to tell";
    ASSERT_LT(stop, std::size_t(kMaxPasses - 1)) << "the pass limit decides, not the gain";

    std::vector<WeightedColor> refined = start;
    host::refineKMeans(colors, refined, 1);
    for (std::size_t c = 0; c < refined.size(); ++c) {
        EXPECT_NEAR(refined[c].red, after[stop][c].red, 1e-3) << "centre " << c;
        EXPECT_NEAR(refined[c].weight, after[stop][c].weight, 1e-3) << "centre " << c;
    }
    // One pass less or more would have left other centres.
    const auto moved = [&](std::size_t pass) {
        double distance = 0;
        for (std::size_t c = 0; c < start.size(); ++c) {
            distance += std::fabs(after[pass][c].red - after[stop][c].red);
        }
        return distance;
    };
    EXPECT_GT(moved(stop - 1), 1e-2);
    EXPECT_GT(moved(stop + 1), 1e-2);
}

}  // namespace
