// k-means skips most distance computations (a colour keeps its centre while
// bounds say no other can be nearer; searches walk outwards in projection
// order), yet every assignment must be that of comparing every colour with
// every centre, ties to the lower centre number: checked bit for bit against
// a plain Lloyd's iteration with the same arithmetic, on colours with many
// ties, duplicated centres and centres that win nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KMeansRefinement.hpp"

namespace {

using host::WeightedColor;

constexpr double kMinimumGain = 1.0 / 1000;
constexpr int kMaxPasses = 32;

float squaredDistance(const WeightedColor& a, const WeightedColor& b) {
    const float dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// One exhaustive pass; a centre that wins nothing moves to the colour with
// the largest error, as in the refinement.
double lloydPass(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres) {
    struct Sum {
        double red = 0, green = 0, blue = 0, weight = 0;
    };
    std::vector<Sum> sums(centres.size());
    double error = 0, worstError = -1;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const WeightedColor& color = colors[i];
        std::size_t nearest = 0;
        for (std::size_t c = 1; c < centres.size(); ++c) {
            if (squaredDistance(color, centres[c]) < squaredDistance(color, centres[nearest])) {
                nearest = c;
            }
        }
        const double colorError = double(color.weight) * squaredDistance(color, centres[nearest]);
        const double w = color.weight;
        Sum& sum = sums[nearest];
        sum.red += w * color.red;
        sum.green += w * color.green;
        sum.blue += w * color.blue;
        sum.weight += w;
        error += colorError;
        if (colorError > worstError) worstError = colorError, worst = i;
    }
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const Sum& sum = sums[c];
        if (sum.weight > 0) {
            centres[c] = {float(sum.red / sum.weight), float(sum.green / sum.weight),
                          float(sum.blue / sum.weight), float(sum.weight)};
        } else if (worstError > 0) {
            centres[c] = colors[worst];
            worstError = 0;
        }
    }
    return error;
}

std::vector<WeightedColor> lloyd(const std::vector<WeightedColor>& colors,
                                 std::vector<WeightedColor> centres) {
    double previous = lloydPass(colors, centres);
    for (int pass = 1; pass < kMaxPasses; ++pass) {
        const double error = lloydPass(colors, centres);
        if (previous - error < kMinimumGain * previous) break;
        previous = error;
    }
    return centres;
}

struct Case {
    const char* name;
    std::vector<WeightedColor> colors;
    std::vector<WeightedColor> centres;
};

// Noisy photograph-like colours: a few clusters with grain, many distinct.
Case grain() {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 6);
    std::uniform_int_distribution<int> cluster(0, 5), weight(1, 16);
    const float middles[6][3] = {{40, 60, 30}, {200, 180, 150}, {120, 130, 200},
                                 {90, 40, 40}, {230, 230, 220}, {20, 20, 25}};
    Case made{"grain", {}, {}};
    for (int i = 0; i < 8000; ++i) {
        const float* m = middles[cluster(random)];
        made.colors.push_back({m[0] + noise(random), m[1] + noise(random), m[2] + noise(random),
                               float(weight(random))});
    }
    for (int i = 0; i < 256; ++i) made.centres.push_back(made.colors[std::size_t(i) * 31]);
    return made;
}

// Integer colours on a coarse lattice with lattice centres, some of them
// twice: many colours lie exactly halfway between centres.
Case lattice() {
    Case made{"lattice", {}, {}};
    for (int r = 0; r < 256; r += 9) {
        for (int g = 0; g < 256; g += 11) {
            for (int b = 0; b < 256; b += 13) {
                made.colors.push_back({float(r), float(g), float(b), float(1 + (r + g + b) % 4)});
            }
        }
    }
    for (int r = 0; r < 256; r += 36) {
        for (int g = 0; g < 256; g += 44) {
            for (int b = 0; b < 256; b += 52) {
                made.centres.push_back({float(r), float(g), float(b), 1});
            }
        }
    }
    for (std::size_t i = 0; i < 20; ++i) made.centres.push_back(made.centres[i * 7]);
    return made;
}

// Centres bunched in one corner: most win nothing at first and jump to the
// worst-served colour, one pass after another.
Case bunched() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> anywhere(0, 255), corner(0, 4);
    Case made{"bunched", {}, {}};
    for (int i = 0; i < 5000; ++i) {
        made.colors.push_back({anywhere(random), anywhere(random), anywhere(random), 1});
    }
    for (int i = 0; i < 64; ++i) {
        made.centres.push_back({corner(random), corner(random), corner(random), 1});
    }
    return made;
}

TEST(KMeansAssignment, RefinesAsComparingEveryColourWithEveryCentre) {
    for (const Case& test : {grain(), lattice(), bunched()}) {
        SCOPED_TRACE(test.name);
        const std::vector<WeightedColor> expected = lloyd(test.colors, test.centres);
        for (const std::size_t workers : {std::size_t{1}, std::size_t{8}}) {
            std::vector<WeightedColor> refined = test.centres;
            host::refineKMeans(test.colors, refined, workers);
            ASSERT_EQ(refined.size(), expected.size());
            for (std::size_t c = 0; c < refined.size(); ++c) {
                EXPECT_EQ(refined[c].red, expected[c].red) << "centre " << c << ", " << workers;
                EXPECT_EQ(refined[c].green, expected[c].green) << "centre " << c;
                EXPECT_EQ(refined[c].blue, expected[c].blue) << "centre " << c;
                EXPECT_EQ(refined[c].weight, expected[c].weight) << "centre " << c;
            }
        }
    }
}

}  // namespace
