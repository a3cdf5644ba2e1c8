#include "ErrorSplitting.hpp"

#include <algorithm>
#include <array>

#include "ParallelTasks.hpp"

namespace host {

namespace {

constexpr int kValueBuckets = 256;
constexpr std::size_t kAxes = 3;
// Groups of fewer colours are cut on one thread: handing the axes to others
// would cost more than it saves.
constexpr std::size_t kColorsForThreadedCut = 8192;

// Weighted count and channel sums: all a cut's score needs, so the buckets
// of a cut keep no sum of squares. Aligned so that a bucket's sums are
// added two at a time wherever the buckets live.
struct alignas(2 * sizeof(double)) ChannelSums {
    double weight = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    void add(const WeightedColor& c) {
        const double w = c.weight;
        weight += w;
        red += w * c.red;
        green += w * c.green;
        blue += w * c.blue;
    }
    ChannelSums& operator+=(const ChannelSums& o) {
        weight += o.weight;
        red += o.red;
        green += o.green;
        blue += o.blue;
        return *this;
    }
    // The part of the squared error the group's mean removes.
    double meanEnergy() const {
        return weight > 0 ? (red * red + green * green + blue * blue) / weight : 0;
    }
};

// A group's sums and its sum of squares.
struct Moments : ChannelSums {
    double squares = 0;

    void add(const WeightedColor& c) {
        ChannelSums::add(c);
        squares += double(c.weight) *
                   (double(c.red) * c.red + double(c.green) * c.green + double(c.blue) * c.blue);
    }
    double error() const { return std::max(0.0, squares - meanEnergy()); }
};

struct Group {
    std::size_t begin;
    std::size_t end;
    Moments moments;
    // Zero once the group cannot be cut.
    double error;
};

float channelOf(const WeightedColor& c, int axis) {
    return axis == 0 ? c.red : axis == 1 ? c.green : c.blue;
}

// The value rounded to the nearest bucket, halves up, within the buckets:
// std::lround's answer, clamped, without its call on every colour of every
// cut. The whole half-levels below the value (twice a float is exact as a
// double), plus one, halved, round up from the middle as lround does.
int bucketOf(float value) {
    if (!(value > 0)) return 0;
    if (value >= float(kValueBuckets - 1)) return kValueBuckets - 1;
    const int halfLevels = int(2.0 * double(value));
    return (halfLevels + 1) / 2;
}

struct Cut {
    int axis = -1;
    int bucket = 0;  // colours in lower buckets go first
    double score = 0;
};

// The buckets of one axis, empty between cuts. A cut of a group of few
// colours fills and scans only the buckets between its lowest and highest
// value and empties those again: most groups span a few levels, and
// clearing and scanning all 256 buckets for each of the hundreds of cuts
// cost a small photograph's palette more than filling them. A larger group
// spans most buckets, and finding its range would cost more than it saves.
constexpr std::size_t kColorsForRangedCut = 512;
using Buckets = std::array<ChannelSums, kValueBuckets>;

Cut bestCutAlong(const std::vector<WeightedColor>& colors, const Group& group, int axis,
                 Buckets& buckets) {
    Cut best;
    int lowest = 0, highest = kValueBuckets - 1;
    if (group.end - group.begin <= kColorsForRangedCut) {
        lowest = kValueBuckets - 1;
        highest = 0;
        for (std::size_t i = group.begin; i < group.end; ++i) {
            const int bucket = bucketOf(channelOf(colors[i], axis));
            buckets[bucket].add(colors[i]);
            lowest = std::min(lowest, bucket);
            highest = std::max(highest, bucket);
        }
    } else {
        for (std::size_t i = group.begin; i < group.end; ++i) {
            buckets[bucketOf(channelOf(colors[i], axis))].add(colors[i]);
        }
    }
    const Moments& all = group.moments;
    ChannelSums lower;
    // Buckets outside the values are empty, and cuts after them score
    // nothing new.
    const int lastCut = std::min(highest + 1, kValueBuckets - 1);
    for (int bucket = lowest + 1; bucket <= lastCut; ++bucket) {
        // An empty bucket changes neither side, so the cut after it scores
        // what the cut before it did and cannot be better.
        if (!(buckets[bucket - 1].weight > 0)) continue;
        lower += buckets[bucket - 1];
        if (lower.weight <= 0) continue;
        const ChannelSums upper{all.weight - lower.weight, all.red - lower.red,
                                all.green - lower.green, all.blue - lower.blue};
        if (upper.weight <= 0) break;
        const double score = lower.meanEnergy() + upper.meanEnergy();
        if (score > best.score) best = {axis, bucket, score};
    }
    std::fill(buckets.begin() + lowest, buckets.begin() + std::max(lowest, highest + 1),
              ChannelSums{});
    return best;
}

// Each axis's best cut is found on its own, those of a large group at once
// on threads of their own; the first best of them wins, as if they were
// tried one after the other.
Cut bestCut(const std::vector<WeightedColor>& colors, const Group& group,
            std::vector<Buckets>& buckets, std::size_t maxWorkers) {
    std::array<Cut, kAxes> cuts;
    const bool large = group.end - group.begin >= kColorsForThreadedCut;
    const ParallelTasks axes(kAxes, large ? maxWorkers : 1);
    axes.run([&](std::size_t axis, std::size_t) {
        cuts[axis] = bestCutAlong(colors, group, int(axis), buckets[axis]);
    });
    Cut best;
    for (const Cut& cut : cuts) {
        if (cut.score > best.score) best = cut;
    }
    return best;
}

Group groupOf(const std::vector<WeightedColor>& colors, std::size_t begin, std::size_t end) {
    Group group{begin, end, {}, 0};
    for (std::size_t i = begin; i < end; ++i) group.moments.add(colors[i]);
    group.error = end - begin > 1 ? group.moments.error() : 0;
    return group;
}

}  // namespace

std::vector<WeightedColor> splitByError(std::vector<WeightedColor>& colors, std::size_t maxColors,
                                        std::size_t maxWorkers) {
    std::vector<Group> groups;
    if (colors.empty() || maxColors == 0) return {};
    groups.push_back(groupOf(colors, 0, colors.size()));
    std::vector<Buckets> buckets(kAxes);
    while (groups.size() < maxColors) {
        const auto largest =
            std::max_element(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.error < b.error; });
        if (largest->error <= 0) break;
        const Cut cut = bestCut(colors, *largest, buckets, maxWorkers);
        if (cut.axis < 0) {
            largest->error = 0;
            continue;
        }
        const auto middle = std::partition(
            colors.begin() + std::ptrdiff_t(largest->begin),
            colors.begin() + std::ptrdiff_t(largest->end),
            [&](const WeightedColor& c) { return bucketOf(channelOf(c, cut.axis)) < cut.bucket; });
        const std::size_t split = std::size_t(middle - colors.begin());
        const std::size_t begin = largest->begin, end = largest->end;
        *largest = groupOf(colors, begin, split);
        groups.push_back(groupOf(colors, split, end));
    }
    std::vector<WeightedColor> means;
    means.reserve(groups.size());
    for (const Group& group : groups) {
        const Moments& m = group.moments;
        if (m.weight <= 0) continue;
        means.push_back({float(m.red / m.weight), float(m.green / m.weight),
                         float(m.blue / m.weight), float(m.weight)});
    }
    return means;
}

}  // namespace host
