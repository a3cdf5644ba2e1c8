#include "ErrorSplitting.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "ParallelTasks.hpp"

namespace host {

namespace {

constexpr int kValueBuckets = 256;
constexpr std::size_t kAxes = 3;
// Cuts of fewer colours than this in all are sought on one thread: handing
// them to others would cost more than it saves.
constexpr std::size_t kColorsForThreadedCut = 8192;
// The most groups whose cuts are sought at once.
constexpr std::size_t kCutsSoughtAhead = 32;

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

struct Cut {
    int axis = -1;
    int bucket = 0;  // colours in lower buckets go first
    double score = 0;
};

struct Group {
    std::size_t begin;
    std::size_t end;
    Moments moments;
    // Zero once the group cannot be cut.
    double error;
    // Its best cut, once sought.
    std::optional<Cut> cut;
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

// The first best of the three axes' cuts, as if they were tried one after
// the other.
Cut bestOf(const std::array<Cut, kAxes>& cuts) {
    Cut best;
    for (const Cut& cut : cuts) {
        if (cut.score > best.score) best = cut;
    }
    return best;
}

// A group's best cut depends on its colours alone, which stay in place until
// the group itself is cut, so the cuts of the groups most likely to be cut
// next are sought together ahead of time, every axis of every group a task
// of its own: the largest group's cut and those of the next largest, up to
// kCutsSoughtAhead of them. Cutting one group at a time on one thread left
// the other threads idle but for the first few, largest groups.
// False once the groups are too small for the workers, from when on
// seeking ahead would not pay.
bool seekCuts(const std::vector<WeightedColor>& colors, std::vector<Group>& groups, Group& largest,
              std::vector<Buckets>& workersBuckets, std::size_t maxWorkers) {
    std::vector<Group*> pending{&largest};
    for (Group& group : groups) {
        if (&group != &largest && !group.cut && group.error > 0) pending.push_back(&group);
    }
    const auto larger = [](const Group* a, const Group* b) { return a->error > b->error; };
    std::size_t count = std::min(pending.size(), kCutsSoughtAhead);
    std::partial_sort(pending.begin() + 1, pending.begin() + std::ptrdiff_t(count), pending.end(),
                      larger);
    std::size_t colorCount = 0;
    for (std::size_t i = 0; i < count; ++i) colorCount += pending[i]->end - pending[i]->begin;
    // Too few colours for the workers: the largest group's cut alone, since
    // cuts sought ahead on one thread save nothing and the last of them
    // would go unused.
    const bool threaded = colorCount >= kColorsForThreadedCut;
    if (!threaded) count = 1;
    std::vector<std::array<Cut, kAxes>> cuts(count);
    const ParallelTasks tasks(count * kAxes, threaded ? maxWorkers : 1);
    tasks.run([&](std::size_t task, std::size_t worker) {
        cuts[task / kAxes][task % kAxes] =
            bestCutAlong(colors, *pending[task / kAxes], int(task % kAxes), workersBuckets[worker]);
    });
    for (std::size_t i = 0; i < count; ++i) pending[i]->cut = bestOf(cuts[i]);
    return threaded;
}

Cut bestCut(const std::vector<WeightedColor>& colors, const Group& group, Buckets& buckets) {
    return bestOf({bestCutAlong(colors, group, 0, buckets), bestCutAlong(colors, group, 1, buckets),
                   bestCutAlong(colors, group, 2, buckets)});
}

Group groupOf(const std::vector<WeightedColor>& colors, std::size_t begin, std::size_t end) {
    Group group{begin, end, {}, 0, std::nullopt};
    for (std::size_t i = begin; i < end; ++i) group.moments.add(colors[i]);
    group.error = end - begin > 1 ? group.moments.error() : 0;
    return group;
}

// The positions of the colours on the wrong side of a cut, kept from cut to
// cut.
struct Misplaced {
    std::vector<std::size_t> upper;
    std::vector<std::size_t> lower;
};

// Moves the group's colours in buckets below the cut's to its front and
// returns where the others start. The colours end in the order
// std::partition leaves them: the first colour of the upper buckets among
// the front places swapped with the last colour of the lower buckets behind
// them, the second with the second last and so on. Found without a branch on
// each colour, which went either way at random on a photograph's colours.
std::size_t cutGroup(std::vector<WeightedColor>& colors, const Group& group, const Cut& cut,
                     Misplaced& misplaced) {
    const auto isLower = [&](std::size_t i) {
        return bucketOf(channelOf(colors[i], cut.axis)) < cut.bucket;
    };
    std::size_t split = group.begin;
    for (std::size_t i = group.begin; i < group.end; ++i) split += isLower(i) ? 1 : 0;
    misplaced.upper.resize(split - group.begin);
    misplaced.lower.resize(group.end - split);
    std::size_t uppers = 0;
    for (std::size_t i = group.begin; i < split; ++i) {
        misplaced.upper[uppers] = i;
        uppers += isLower(i) ? 0 : 1;
    }
    std::size_t lowers = 0;
    for (std::size_t i = group.end; i-- > split;) {
        misplaced.lower[lowers] = i;
        lowers += isLower(i) ? 1 : 0;
    }
    for (std::size_t n = 0; n < uppers; ++n) {
        std::swap(colors[misplaced.upper[n]], colors[misplaced.lower[n]]);
    }
    return split;
}

}  // namespace

std::vector<WeightedColor> splitByError(std::vector<WeightedColor>& colors, std::size_t maxColors,
                                        std::size_t maxWorkers) {
    std::vector<Group> groups;
    if (colors.empty() || maxColors == 0) return {};
    groups.push_back(groupOf(colors, 0, colors.size()));
    Misplaced misplaced;
    bool seekAhead = colors.size() >= kColorsForThreadedCut;
    // A worker's buckets, reused by every cut it seeks.
    std::vector<Buckets> workersBuckets(seekAhead ? std::max<std::size_t>(1, maxWorkers) : 1);
    while (groups.size() < maxColors) {
        const auto largest =
            std::max_element(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.error < b.error; });
        if (largest->error <= 0) break;
        if (!largest->cut && seekAhead) {
            seekAhead = seekCuts(colors, groups, *largest, workersBuckets, maxWorkers);
        }
        if (!largest->cut) largest->cut = bestCut(colors, *largest, workersBuckets[0]);
        const Cut cut = *largest->cut;
        if (cut.axis < 0) {
            largest->error = 0;
            continue;
        }
        const std::size_t split = cutGroup(colors, *largest, cut, misplaced);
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
