/*
 * Reduces a colour histogram to a palette by cutting the colour cube into boxes. The constructor
 * turns the histogram into a table of cumulative moments, which stays unchanged from then on.
 * palette() starts with one box around the whole cube and keeps splitting the box with the largest
 * squared error, then takes the mean colour of each box that holds pixels. volume() gets the
 * moments of a box from eight table entries, so trying a cut costs the same however large the box
 * is.
 */
#include "WuQuantizer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace host {

namespace {

// Moments of a set of pixels: count, channel sums and the sum of squares.
struct Moments {
    double count = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
    double squares = 0;

    Moments& operator+=(const Moments& other) {
        count += other.count;
        red += other.red;
        green += other.green;
        blue += other.blue;
        squares += other.squares;
        return *this;
    }
    Moments& operator-=(const Moments& other) {
        count -= other.count;
        red -= other.red;
        green -= other.green;
        blue -= other.blue;
        squares -= other.squares;
        return *this;
    }
    // Squared length of the sum vector over the count: the part of the error
    // a box's mean removes.
    double meanEnergy() const {
        // An empty set has no mean; zero avoids dividing by its count.
        return count > 0 ? (red * red + green * green + blue * blue) / count : 0;
    }
};

Moments operator+(Moments a, const Moments& b) {
    return a += b;
}
Moments operator-(Moments a, const Moments& b) {
    return a -= b;
}

enum Axis { kRed = 0, kGreen = 1, kBlue = 2 };

// A box of histogram cells: lower bounds exclusive, upper bounds inclusive,
// in cumulative-table coordinates 0..kLevels.
struct Box {
    std::array<int, 3> lower{};
    std::array<int, 3> upper{};

    int cellCount() const {
        return (upper[0] - lower[0]) * (upper[1] - lower[1]) * (upper[2] - lower[2]);
    }
};

class WuQuantizer {
public:
    explicit WuQuantizer(const ColorHistogram& histogram) : cumulative_(kSide * kSide * kSide) {
        fillCumulativeMoments(histogram);
    }

    std::vector<PaletteEntry> palette(std::size_t maxColors) const;

private:
    // One more than the levels, so that index 0 on each axis is a plane of zero moments. A box
    // whose lower bound is 0 can then be subtracted like any other.
    static constexpr int kSide = ColorHistogram::kLevels + 1;

    static std::size_t at(int red, int green, int blue) {
        return (static_cast<std::size_t>(red) * kSide + green) * kSide + blue;
    }

    void fillCumulativeMoments(const ColorHistogram& histogram);
    Moments volume(const Box& box) const;
    double variance(const Box& box) const;
    // Best cut along one axis: its position (-1 if none) and score.
    std::pair<int, double> bestCut(const Box& box, Axis axis, const Moments& whole) const;
    bool split(Box& box, Box& other) const;

    std::vector<Moments> cumulative_;
};

// Each entry receives the moments of all cells up to and including its coordinates. line sums the
// current run of blues, area adds the greens before it within this red, and the finished plane at
// red - 1 adds the rest, so the reds must be visited in rising order.
void WuQuantizer::fillCumulativeMoments(const ColorHistogram& histogram) {
    const int levels = ColorHistogram::kLevels;
    for (int red = 1; red <= levels; ++red) {
        std::array<Moments, kSide> area{};
        for (int green = 1; green <= levels; ++green) {
            Moments line;
            for (int blue = 1; blue <= levels; ++blue) {
                // Table coordinate 1 stands for histogram level 0, hence the shift by one.
                const auto& bin =
                    histogram.bin(ColorHistogram::binIndex(red - 1, green - 1, blue - 1));
                line += Moments{double(bin.count), double(bin.sumRed), double(bin.sumGreen),
                                double(bin.sumBlue), double(bin.sumSquares)};
                area[blue] += line;
                cumulative_[at(red, green, blue)] =
                    cumulative_[at(red - 1, green, blue)] + area[blue];
            }
        }
    }
}

// Inclusion and exclusion over the eight corners: what lies below each lower bound is subtracted,
// and what was thereby subtracted twice is added back. On one axis, bounds 2 and 5 cover
// coordinates 3, 4 and 5.
Moments WuQuantizer::volume(const Box& box) const {
    const int r0 = box.lower[kRed], r1 = box.upper[kRed];
    const int g0 = box.lower[kGreen], g1 = box.upper[kGreen];
    const int b0 = box.lower[kBlue], b1 = box.upper[kBlue];
    const auto& m = cumulative_;
    return m[at(r1, g1, b1)] - m[at(r1, g1, b0)] - m[at(r1, g0, b1)] + m[at(r1, g0, b0)] -
           m[at(r0, g1, b1)] + m[at(r0, g1, b0)] + m[at(r0, g0, b1)] - m[at(r0, g0, b0)];
}

double WuQuantizer::variance(const Box& box) const {
    // A single cell cannot be cut, so it reports no error and palette() does not choose it.
    if (box.cellCount() <= 1) return 0;
    const Moments moments = volume(box);
    // The summed squared distance from the mean. Two pixels with reds 10 and 20 and no other
    // channel have squares 500 and mean energy 30 * 30 / 2 = 450, which leaves 50, or 25 for each.
    return moments.squares - moments.meanEnergy();
}

// The sum of squares is the same for every cut, so the highest total of mean energies leaves the
// least error. For reds 10, 20 and 40 in separate cells, cutting after 10 scores 100 + 1800 = 1900
// and cutting after 20 scores 450 + 1600 = 2050, so the second wins.
std::pair<int, double> WuQuantizer::bestCut(const Box& box, Axis axis, const Moments& whole) const {
    int bestPosition = -1;
    double bestScore = 0;
    // The position is the last level of the lower part. Stopping short of the upper bound leaves
    // both parts at least one level wide, and an axis one level wide offers no cut.
    for (int position = box.lower[axis] + 1; position < box.upper[axis]; ++position) {
        Box lowerPart = box;
        lowerPart.upper[axis] = position;
        const Moments lower = volume(lowerPart);
        const Moments upper = whole - lower;
        if (lower.count <= 0 || upper.count <= 0) continue;
        const double score = lower.meanEnergy() + upper.meanEnergy();
        if (score > bestScore) {
            bestScore = score;
            bestPosition = position;
        }
    }
    return {bestPosition, bestScore};
}

bool WuQuantizer::split(Box& box, Box& other) const {
    const Moments whole = volume(box);
    int bestAxis = -1;
    std::pair<int, double> best{-1, 0};
    for (Axis axis : {kRed, kGreen, kBlue}) {
        const auto cut = bestCut(box, axis, whole);
        // On equal scores the earlier axis stays, which keeps the result repeatable.
        if (cut.first >= 0 && (bestAxis < 0 || cut.second > best.second)) {
            best = cut;
            bestAxis = axis;
        }
    }
    if (bestAxis < 0) return false;
    // The copy must come before box shrinks, since other keeps the old upper bound. The cut is
    // inclusive for box and exclusive for other, so no cell is lost or counted twice.
    other = box;
    box.upper[bestAxis] = best.first;
    other.lower[bestAxis] = best.first;
    return true;
}

std::vector<PaletteEntry> WuQuantizer::palette(std::size_t maxColors) const {
    std::vector<Box> boxes(1);
    boxes[0].upper = {ColorHistogram::kLevels, ColorHistogram::kLevels, ColorHistogram::kLevels};
    // variances[i] belongs to boxes[i]; both vectors must grow together.
    std::vector<double> variances(1, variance(boxes[0]));
    // Always split the box with the largest error next.
    while (boxes.size() < maxColors) {
        const std::size_t next =
            std::max_element(variances.begin(), variances.end()) - variances.begin();
        if (variances[next] <= 0) break;
        Box other;
        if (!split(boxes[next], other)) {
            // All pixels of this box lie in one cell although the box spans several. Marking it as
            // done lets the loop go on to the other boxes and come to an end.
            variances[next] = 0;
            continue;
        }
        boxes.push_back(other);
        variances[next] = variance(boxes[next]);
        variances.push_back(variance(other));
    }

    std::vector<PaletteEntry> entries;
    entries.reserve(boxes.size());
    const auto channelMean = [](double sum, double count) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(sum / count), 0L, 255L));
    };
    for (const Box& box : boxes) {
        const Moments moments = volume(box);
        // Cuts leave pixels on both sides, so this skips only the starting box of an empty
        // histogram, whose palette is then empty.
        if (moments.count <= 0) continue;
        entries.push_back({channelMean(moments.red, moments.count),
                           channelMean(moments.green, moments.count),
                           channelMean(moments.blue, moments.count)});
    }
    return entries;
}

}  // namespace

std::vector<PaletteEntry> wuPalette(const ColorHistogram& histogram, std::size_t maxColors) {
    // palette() begins with one box and would return a colour even for a limit of zero.
    if (maxColors == 0) return {};
    return WuQuantizer(histogram).palette(maxColors);
}

}  // namespace host
