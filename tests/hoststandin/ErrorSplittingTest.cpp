// The split seeks the cuts of several groups at once on the workers and
// moves a group's colours without std::partition, yet its groups, their
// means and the colours' order (which k-means sums in) must be those of
// cutting one group at a time with std::partition: checked bit for bit
// against that plain split, with the same arithmetic, on colours with many
// equal errors and on fewer colours than groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "ErrorSplitting.hpp"

namespace {

using host::WeightedColor;

// One bucket for each whole level from 0 to 255. A cut at bucket b keeps the buckets below b in
// the lower group, so the cuts worth trying run from 1 to 255.
constexpr int kBuckets = 256;

// Weighted totals of a set of colours. add() leaves squares alone: only groupOf() fills it, since
// the search for a cut has no use for it.
struct Sums {
    double weight = 0, red = 0, green = 0, blue = 0, squares = 0;
    void add(const WeightedColor& c) {
        const double w = c.weight;
        weight += w;
        red += w * c.red;
        green += w * c.green;
        blue += w * c.blue;
    }
    // The squared length of the weighted sum over the weight. Taking it from squares leaves the
    // squared error around the mean: reds 0 and 10 of weight 1 give squares 100 and energy 10 * 10
    // / 2 = 50, so the error is 50, which is 25 for each. No weight gives 0 instead of a division
    // by zero.
    double meanEnergy() const {
        return weight > 0 ? (red * red + green * green + blue * blue) / weight : 0;
    }
};

// A run [begin, end) of the colour vector with its totals. An error of 0 marks a group that is not
// to be cut.
struct Group {
    std::size_t begin, end;
    Sums sums;
    double error;
};

float channelOf(const WeightedColor& c, int axis) {
    return axis == 0 ? c.red : axis == 1 ? c.green : c.blue;
}

// Rounds to the nearest level, halves upwards: 2.5 gives (5 + 1) / 2 = 3 and 2.4 gives (4 + 1) / 2
// = 2. Both ends are caught before the conversion to int, and the negated test sends NaN to bucket
// 0 along with the negatives.
int bucketOf(float value) {
    if (!(value > 0)) return 0;
    if (value >= float(kBuckets - 1)) return kBuckets - 1;
    return (int(2.0 * double(value)) + 1) / 2;
}

// Sums the run in its present order. Floating-point sums depend on that order, so two splits agree
// bit for bit only if they also leave the colours in the same order.
Group groupOf(const std::vector<WeightedColor>& colors, std::size_t begin, std::size_t end) {
    Group group{begin, end, {}, 0};
    for (std::size_t i = begin; i < end; ++i) {
        const WeightedColor& c = colors[i];
        group.sums.add(c);
        group.sums.squares +=
            double(c.weight) *
            (double(c.red) * c.red + double(c.green) * c.green + double(c.blue) * c.blue);
    }
    // Rounding can bring the difference slightly below zero, hence the floor at 0.
    const double error = std::max(0.0, group.sums.squares - group.sums.meanEnergy());
    // A single colour cannot be cut, so whatever rounding left in its error is dropped.
    group.error = end - begin > 1 ? error : 0;
    return group;
}

// Cuts the largest group, axis after axis, one group at a time.
std::vector<WeightedColor> plainSplit(std::vector<WeightedColor>& colors, std::size_t maxColors) {
    std::vector<Group> groups{groupOf(colors, 0, colors.size())};
    while (groups.size() < maxColors) {
        // Among equal errors max_element returns the first, so the earliest group is cut first.
        // This tie rule decides the order of the means.
        const auto largest =
            std::max_element(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.error < b.error; });
        if (largest->error <= 0) break;
        int bestAxis = -1, bestBucket = 0;
        double bestScore = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // A fresh histogram of the group along this axis; every cut is then scored from the
            // 256 sums without another pass over the colours.
            std::array<Sums, kBuckets> buckets{};
            for (std::size_t i = largest->begin; i < largest->end; ++i) {
                buckets[std::size_t(bucketOf(channelOf(colors[i], axis)))].add(colors[i]);
            }
            Sums lower;
            for (int bucket = 1; bucket < kBuckets; ++bucket) {
                const Sums& below = buckets[std::size_t(bucket - 1)];
                // An empty bucket below makes this the same cut as the one before, or leaves the
                // lower group empty.
                if (!(below.weight > 0)) continue;
                lower.weight += below.weight, lower.red += below.red;
                lower.green += below.green, lower.blue += below.blue;
                const Sums& all = largest->sums;
                // The upper part comes from subtraction, not from a sum of its own. The two could
                // differ in the last bits and so turn a close choice between cuts.
                const Sums upper{all.weight - lower.weight, all.red - lower.red,
                                 all.green - lower.green, all.blue - lower.blue, 0};
                // Nothing is left above this cut, nor above any later one.
                if (upper.weight <= 0) break;
                // The squares of the group are the same wherever it is cut, so the greatest sum of
                // energies is the least sum of errors.
                const double score = lower.meanEnergy() + upper.meanEnergy();
                // Only a strictly better score replaces the best, so a tie stays with the earlier
                // axis and the lower bucket.
                if (score > bestScore) bestAxis = axis, bestBucket = bucket, bestScore = score;
            }
        }
        // Colours such as 10.1 and 10.3 share a bucket on every axis: the error is above 0 but no
        // cut parts them. Clearing it keeps the loop from choosing this group for ever.
        if (bestAxis < 0) {
            largest->error = 0;
            continue;
        }
        const auto middle = std::partition(
            colors.begin() + std::ptrdiff_t(largest->begin),
            colors.begin() + std::ptrdiff_t(largest->end),
            [&](const WeightedColor& c) { return bucketOf(channelOf(c, bestAxis)) < bestBucket; });
        const std::size_t split = std::size_t(middle - colors.begin());
        // Both bounds are copied because the next assignment overwrites the group. The push_back
        // after it may move the groups and leave the iterator dangling, so it comes last.
        const std::size_t begin = largest->begin, end = largest->end;
        *largest = groupOf(colors, begin, split);
        groups.push_back(groupOf(colors, split, end));
    }
    std::vector<WeightedColor> means;
    for (const Group& group : groups) {
        const Sums& s = group.sums;
        // Without weight there is no mean to divide out, as with the one group made from an empty
        // vector.
        if (s.weight <= 0) continue;
        means.push_back({float(s.red / s.weight), float(s.green / s.weight),
                         float(s.blue / s.weight), float(s.weight)});
    }
    return means;
}

// Compares with exact equality, not with a tolerance. A wrong size ends only this helper, before
// it can index past the shorter vector; the calling test goes on.
void expectSame(const std::vector<WeightedColor>& got, const std::vector<WeightedColor>& expected,
                const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].red, expected[i].red) << what << " " << i;
        EXPECT_EQ(got[i].green, expected[i].green) << what << " " << i;
        EXPECT_EQ(got[i].blue, expected[i].blue) << what << " " << i;
        EXPECT_EQ(got[i].weight, expected[i].weight) << what << " " << i;
    }
}

struct Case {
    const char* name;
    std::vector<WeightedColor> colors;
    std::size_t maxColors;
};

// Photograph-like clusters with grain, weighted as the channels are when a
// palette is chosen: many groups large enough for the workers.
Case grain() {
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 9);
    std::uniform_int_distribution<int> cluster(0, 4), weight(1, 16);
    const float middles[5][3] = {
        {40, 60, 30}, {200, 180, 150}, {120, 130, 200}, {90, 40, 40}, {230, 230, 220}};
    Case made{"grain", {}, 256};
    for (int i = 0; i < 40000; ++i) {
        const float* m = middles[cluster(random)];
        // The noise can push a channel out of range, such as 230 by more than 25, so the end
        // buckets are exercised too.
        made.colors.push_back({m[0] + noise(random), m[1] + noise(random),
                               0.875f * (m[2] + noise(random)), float(weight(random))});
    }
    return made;
}

// A lattice of equal weights: many groups of equal error, cut in turn.
Case lattice() {
    Case made{"lattice", {}, 200};
    for (int r = 0; r < 256; r += 8) {
        for (int g = 0; g < 256; g += 16) {
            for (int b = 0; b < 256; b += 32)
                made.colors.push_back({float(r), float(g), float(b), 1});
        }
    }
    return made;
}

// Fewer distinct colours than groups allowed, some of them repeated.
Case few() {
    Case made{"few", {}, 256};
    for (int i = 0; i < 300; ++i) {
        // 90 distinct colours, of which the first 30 come four times and the others three times.
        // As 90 is a multiple of 3, the repeats of a colour also share its weight.
        const int c = i % 90;
        made.colors.push_back({float(c * 2), float(255 - c), float(c % 7 * 30), float(1 + i % 3)});
    }
    return made;
}

TEST(ErrorSplitting, GivesTheGroupsAndOrderOfCuttingOneGroupAtATime) {
    for (const Case& test : {grain(), lattice(), few()}) {
        SCOPED_TRACE(test.name);
        std::vector<WeightedColor> plainOrder = test.colors;
        const std::vector<WeightedColor> expected = plainSplit(plainOrder, test.maxColors);
        for (const std::size_t workers : {std::size_t{1}, std::size_t{8}}) {
            SCOPED_TRACE(workers);
            // The split reorders its input, so each run starts from an untouched copy.
            std::vector<WeightedColor> order = test.colors;
            expectSame(host::splitByError(order, test.maxColors, workers), expected, "mean");
            expectSame(order, plainOrder, "colour");
        }
    }
}

}  // namespace
