#include "KMeansRefinement.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

#include "ParallelTasks.hpp"

namespace host {

namespace {

constexpr std::size_t kColorsPerTask = 2048;
// Refinement stops once a pass lowers the error by less than this fraction.
constexpr double kMinimumGain = 1.0 / 1000;
constexpr int kMaxPasses = 32;

// The centres sorted by their projection on the axis along which they spread
// most. A colour's search starts at the centre it had last pass (on the
// first pass, the centre nearest in projection) and walks outwards in
// projection order, stopping on each side once the projection alone is
// farther than the best distance so far: usually after a handful of
// centres instead of all of them. Ties go to the lower centre number, so
// the answer is that of an exhaustive search, wherever it starts.
class SortedCentres {
public:
    explicit SortedCentres(const std::vector<WeightedColor>& centres)
        : axis_(spreadAxis(centres)), positionOf_(centres.size()) {
        std::vector<std::uint32_t> order(centres.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto projection = [&](const WeightedColor& c) { return project(c); };
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return projection(centres[a]) < projection(centres[b]);
        });
        sorted_.reserve(order.size());
        for (std::uint32_t position = 0; position < order.size(); ++position) {
            const WeightedColor& c = centres[order[position]];
            sorted_.push_back({c.red, c.green, c.blue, project(c), order[position], 0});
            positionOf_[order[position]] = position;
        }
        for (std::size_t position = 0; position < sorted_.size(); ++position) {
            sorted_[position].safeDistance = safeDistanceOf(position);
        }
    }

    // The colour's nearest centre, the search starting at the position.
    std::uint32_t nearest(const WeightedColor& color, std::size_t start) const {
        Best best{distance(sorted_[start], color), sorted_[start].number};
        const float projected = project(color);
        for (std::size_t j = start + 1; j < sorted_.size(); ++j) {
            if (!consider(sorted_[j], color, projected, best)) break;
        }
        for (std::size_t j = start; j-- > 0;) {
            if (!consider(sorted_[j], color, projected, best)) break;
        }
        return best.number;
    }

    std::size_t positionOf(std::uint32_t number) const { return positionOf_[number]; }

    // Where the colour's projection falls among the centres': a start for a
    // colour that has no centre yet.
    std::size_t positionNearestInProjection(const WeightedColor& color) const {
        const float projected = project(color);
        const auto after =
            std::lower_bound(sorted_.begin(), sorted_.end(), projected,
                             [](const Centre& c, float value) { return c.projection < value; });
        if (after == sorted_.end()) return sorted_.size() - 1;
        if (after == sorted_.begin()) return 0;
        return after->projection - projected < projected - std::prev(after)->projection
                   ? std::size_t(after - sorted_.begin())
                   : std::size_t(after - sorted_.begin()) - 1;
    }

    std::uint32_t numberAt(std::size_t position) const { return sorted_[position].number; }

    // A colour nearer than this (squared) to the centre at the position is
    // nearer to it than to any other.
    float safeDistanceAt(std::size_t position) const { return sorted_[position].safeDistance; }

private:
    struct Centre {
        float red, green, blue, projection;
        std::uint32_t number;
        // A colour nearer than this (squared) to the centre is nearer to it
        // than to any other: a quarter of the squared distance to the
        // nearest other centre, less a little for rounding.
        float safeDistance;
    };
    struct Best {
        float distance;
        std::uint32_t number;
    };
    // Projections closer than this fraction of the distance are still
    // compared, so that rounding never skips a nearer centre.
    static constexpr float kBoundSlack = 1.0f + 1.0f / 1024;
    static constexpr float kSafeSearchMargin = 1.0f;

    // The nearest other centre is sought outwards in projection order, as
    // colours are, up to where the projections alone are farther apart
    // than the nearest so far; the margin of a level covers the rounding of
    // projections of centres that nearly coincide, so the minimum is that
    // over all the others.
    float safeDistanceOf(std::size_t position) const {
        const Centre& centre = sorted_[position];
        const WeightedColor at{centre.red, centre.green, centre.blue, 0};
        float nearestOther = std::numeric_limits<float>::infinity();
        const auto nearer = [&](const Centre& other) {
            const float gap = other.projection - centre.projection;
            if (gap * gap > nearestOther * kBoundSlack + kSafeSearchMargin) return false;
            nearestOther = std::min(nearestOther, distance(other, at));
            return true;
        };
        for (std::size_t j = position + 1; j < sorted_.size(); ++j) {
            if (!nearer(sorted_[j])) break;
        }
        for (std::size_t j = position; j-- > 0;) {
            if (!nearer(sorted_[j])) break;
        }
        return nearestOther / (4 * kBoundSlack);
    }

    static float distance(const Centre& c, const WeightedColor& color) {
        const float dr = c.red - color.red, dg = c.green - color.green, db = c.blue - color.blue;
        return dr * dr + dg * dg + db * db;
    }
    // False once the centre's projection alone rules it and all beyond out.
    static bool consider(const Centre& c, const WeightedColor& color, float projected, Best& best) {
        const float gap = c.projection - projected;
        if (gap * gap > best.distance * kBoundSlack) return false;
        const float d = distance(c, color);
        if (d < best.distance || (d == best.distance && c.number < best.number)) {
            best = {d, c.number};
        }
        return true;
    }

    // The unit vector of the centres' principal axis, by power iteration on
    // their covariance; the grey axis when they do not spread.
    static std::array<float, 3> spreadAxis(const std::vector<WeightedColor>& centres) {
        constexpr int kIterations = 16;
        double mean[3] = {0, 0, 0};
        for (const WeightedColor& c : centres) {
            mean[0] += c.red, mean[1] += c.green, mean[2] += c.blue;
        }
        for (double& m : mean) m /= double(centres.size());
        double covariance[3][3] = {};
        for (const WeightedColor& c : centres) {
            const double d[3] = {c.red - mean[0], c.green - mean[1], c.blue - mean[2]};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) covariance[i][j] += d[i] * d[j];
            }
        }
        double axis[3] = {1, 1, 1};
        for (int iteration = 0; iteration < kIterations; ++iteration) {
            double next[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) next[i] += covariance[i][j] * axis[j];
            }
            const double length =
                std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
            if (!(length > 0)) break;
            for (int i = 0; i < 3; ++i) axis[i] = next[i] / length;
        }
        const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        return {float(axis[0] / length), float(axis[1] / length), float(axis[2] / length)};
    }

    float project(const WeightedColor& c) const {
        return c.red * axis_[0] + c.green * axis_[1] + c.blue * axis_[2];
    }

    std::array<float, 3> axis_;
    std::vector<Centre> sorted_;
    std::vector<std::uint32_t> positionOf_;
};

struct Accumulator {
    double red = 0;
    double green = 0;
    double blue = 0;
    double weight = 0;
};

float squaredDistance(const WeightedColor& a, const WeightedColor& b) {
    const float dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// Each centre's nearest other centres, nearest first. A colour at distance
// r from a centre is nearer to another centre only if the two centres are
// less than 2r apart (the triangle inequality), so a colour that had this
// centre last pass need only be compared with its neighbours within 2r: a
// few, and in order, where the projection search visits more centres, most
// of them across the colour's centre rather than beside it.
class CentreNeighbours {
public:
    CentreNeighbours(const std::vector<WeightedColor>& centres, std::size_t maxWorkers)
        : kept_(std::min(kNeighbours, centres.size() - 1)),
          neighbours_(centres.size() * kept_),
          reach_(centres.size(), std::numeric_limits<float>::infinity()) {
        const ParallelTasks tasks((centres.size() + kCentresPerTask - 1) / kCentresPerTask,
                                  maxWorkers);
        std::vector<std::vector<Neighbour>> others(tasks.workerCount(),
                                                   std::vector<Neighbour>(centres.size() - 1));
        tasks.run([&](std::size_t task, std::size_t worker) {
            const std::size_t end = std::min(centres.size(), (task + 1) * kCentresPerTask);
            for (std::size_t centre = task * kCentresPerTask; centre < end; ++centre) {
                list(centres, std::uint32_t(centre), others[worker]);
            }
        });
    }

    // The colour's nearest centre, when its centre of the last pass, at the
    // squared distance given, has all the neighbours that could be nearer
    // among its kept ones; ties go to the lower centre number.
    std::optional<std::uint32_t> nearest(const WeightedColor& color, std::uint32_t centre,
                                         float distance,
                                         const std::vector<WeightedColor>& centres) const {
        const float limit = 4 * distance * kLimitSlack + kLimitMargin;
        if (!(limit < reach_[centre])) return std::nullopt;
        std::uint32_t best = centre;
        float bestDistance = distance;
        const Neighbour* neighbours = &neighbours_[centre * kept_];
        for (std::size_t n = 0; n < kept_ && !(neighbours[n].distance > limit); ++n) {
            const std::uint32_t number = neighbours[n].number;
            const float d = squaredDistance(color, centres[number]);
            if (d < bestDistance || (d == bestDistance && number < best)) {
                best = number;
                bestDistance = d;
            }
        }
        return best;
    }

private:
    // Enough for the colours between a centre and its ring of neighbours;
    // the rest fall back to the projection search.
    static constexpr std::size_t kNeighbours = 24;
    // The limit of 4r^2 widened so that rounding of the squared distances
    // never leaves out a centre that could be as near.
    static constexpr float kLimitSlack = 1.0f + 1.0f / 256;
    static constexpr float kLimitMargin = 1.0f / 1024;

    static constexpr std::size_t kCentresPerTask = 16;

    struct Neighbour {
        float distance;
        std::uint32_t number;
    };

    void list(const std::vector<WeightedColor>& centres, std::uint32_t centre,
              std::vector<Neighbour>& others) {
        const auto nearer = [](const Neighbour& a, const Neighbour& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.number < b.number);
        };
        std::size_t count = 0;
        for (std::uint32_t other = 0; other < centres.size(); ++other) {
            if (other == centre) continue;
            others[count++] = {squaredDistance(centres[centre], centres[other]), other};
        }
        const auto kept = others.begin() + std::ptrdiff_t(kept_);
        std::nth_element(others.begin(), kept - 1, others.end(), nearer);
        std::sort(others.begin(), kept, nearer);
        std::copy(others.begin(), kept, neighbours_.begin() + std::ptrdiff_t(centre * kept_));
        // The others beyond the kept ones are at least this far.
        if (kept_ < others.size()) reach_[centre] = (kept - 1)->distance;
    }

    std::size_t kept_;
    std::vector<Neighbour> neighbours_;
    std::vector<float> reach_;
};

class KMeans {
public:
    KMeans(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres,
           std::size_t maxWorkers)
        : colors_(colors),
          centres_(centres),
          nearest_(colors.size()),
          errors_(colors.size()),
          chunkStates_((colors.size() + kColorsPerTask - 1) / kColorsPerTask),
          maxWorkers_(maxWorkers),
          tasks_(chunkStates_.size() + 1, std::min(maxWorkers, chunkStates_.size())) {}

    // One assignment and update; returns the error of the assignment.
    // Each colour's new centre depends on nothing but the colour, the
    // centres and its centre of the last pass, so not on the threads; nor
    // does its error against that centre. The sums run in colour order, so
    // neither do they: one task adds up the chunks one after the other as
    // the other tasks finish assigning them, taking on any chunk not yet
    // begun when it gets there, so that little but the last chunk's sums is
    // left once the assignment ends.
    double pass() {
        const SortedCentres centres(centres_);
        const bool listNeighbours =
            assigned_ && colors_.size() >= kColorsPerNeighbourList * centres_.size();
        const std::optional<CentreNeighbours> neighbours =
            listNeighbours ? std::optional<CentreNeighbours>(std::in_place, centres_, maxWorkers_)
                           : std::nullopt;
        const CentreNeighbours* const near = neighbours ? &*neighbours : nullptr;
        for (std::atomic<std::uint8_t>& state : chunkStates_) {
            state.store(kChunkFree, std::memory_order_relaxed);
        }
        Totals totals(centres_.size());
        tasks_.run([&](std::size_t task, std::size_t) {
            if (task > 0) {
                claimAndAssign(centres, near, task - 1);
                return;
            }
            for (std::size_t chunk = 0; chunk < chunkStates_.size(); ++chunk) {
                if (!claimAndAssign(centres, near, chunk)) {
                    while (chunkStates_[chunk].load(std::memory_order_acquire) != kChunkDone) {
                        std::this_thread::yield();
                    }
                }
                add(chunk, totals);
            }
        });
        assigned_ = true;
        for (std::size_t i = 0; i < centres_.size(); ++i) {
            const Accumulator& sum = totals.sums[i];
            if (sum.weight > 0) {
                centres_[i] = {float(sum.red / sum.weight), float(sum.green / sum.weight),
                               float(sum.blue / sum.weight), float(sum.weight)};
            } else if (totals.worstError > 0) {
                centres_[i] = colors_[totals.worst];
                totals.worstError = 0;
            }
        }
        return totals.error;
    }

private:
    // Listing every centre's neighbours costs about as much as searching
    // for the nearest centre of this many colours per centre; with fewer
    // colours, the projection search alone is cheaper.
    static constexpr std::size_t kColorsPerNeighbourList = 64;

    // A chunk's assignment: not begun, under way, finished.
    static constexpr std::uint8_t kChunkFree = 0;
    static constexpr std::uint8_t kChunkClaimed = 1;
    static constexpr std::uint8_t kChunkDone = 2;

    struct Totals {
        explicit Totals(std::size_t centres) : sums(centres) {}
        std::vector<Accumulator> sums;
        double error = 0;
        std::size_t worst = 0;
        double worstError = -1;
    };

    // Assigns the chunk's colours unless another task has begun them.
    bool claimAndAssign(const SortedCentres& centres, const CentreNeighbours* neighbours,
                        std::size_t chunk) {
        std::uint8_t expected = kChunkFree;
        if (!chunkStates_[chunk].compare_exchange_strong(expected, kChunkClaimed,
                                                         std::memory_order_relaxed)) {
            return false;
        }
        const std::size_t end = std::min(colors_.size(), (chunk + 1) * kColorsPerTask);
        for (std::size_t i = chunk * kColorsPerTask; i < end; ++i) {
            assignColor(centres, neighbours, i);
        }
        chunkStates_[chunk].store(kChunkDone, std::memory_order_release);
        return true;
    }

    // Adds the assigned chunk's colours to their centres' sums and their
    // errors to the total, in colour order.
    void add(std::size_t chunk, Totals& totals) const {
        const std::size_t end = std::min(colors_.size(), (chunk + 1) * kColorsPerTask);
        for (std::size_t i = chunk * kColorsPerTask; i < end; ++i) {
            const WeightedColor& color = colors_[i];
            const double w = color.weight;
            Accumulator& sum = totals.sums[nearest_[i]];
            sum.red += w * color.red;
            sum.green += w * color.green;
            sum.blue += w * color.blue;
            sum.weight += w;
            totals.error += errors_[i];
            if (errors_[i] > totals.worstError) {
                totals.worstError = errors_[i];
                totals.worst = i;
            }
        }
    }

    void assignColor(const SortedCentres& centres, const CentreNeighbours* neighbours,
                     std::size_t i) {
        const WeightedColor& color = colors_[i];
        // On the first pass a colour has no centre yet; the centre nearest
        // in projection stands in, which is where its search starts.
        const std::size_t start = assigned_ ? centres.positionOf(nearest_[i])
                                            : centres.positionNearestInProjection(color);
        const std::uint32_t previous = centres.numberAt(start);
        float distance = squaredDistance(color, centres_[previous]);
        std::uint32_t nearest = previous;
        if (!(distance < centres.safeDistanceAt(start))) {
            const std::optional<std::uint32_t> near =
                neighbours ? neighbours->nearest(color, previous, distance, centres_)
                           : std::nullopt;
            nearest = near ? *near : centres.nearest(color, start);
            if (nearest != previous) distance = squaredDistance(color, centres_[nearest]);
        }
        nearest_[i] = nearest;
        errors_[i] = double(color.weight) * distance;
    }

    const std::vector<WeightedColor>& colors_;
    std::vector<WeightedColor>& centres_;
    std::vector<std::uint32_t> nearest_;
    std::vector<double> errors_;
    bool assigned_ = false;
    std::vector<std::atomic<std::uint8_t>> chunkStates_;
    std::size_t maxWorkers_;
    // The sums' task, then one for every chunk of colours.
    ParallelTasks tasks_;
};

}  // namespace

void refineKMeans(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres,
                  std::size_t maxWorkers) {
    if (centres.size() < 2 || colors.empty()) return;
    KMeans kMeans(colors, centres, maxWorkers);
    double previous = kMeans.pass();
    for (int pass = 1; pass < kMaxPasses; ++pass) {
        const double error = kMeans.pass();
        if (previous - error < kMinimumGain * previous) break;
        previous = error;
    }
}

}  // namespace host
