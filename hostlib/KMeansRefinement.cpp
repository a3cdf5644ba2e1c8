/*
 * Improves a set of colour centres in place by repeated k-means passes over weighted colours. Each
 * pass first assigns every colour to its nearest centre, in parallel chunks, then moves each
 * centre to the weighted mean of its colours on the calling thread. The passes share nearest_,
 * which holds one centre index per colour and is rewritten by each assignment. The loop ends when
 * the error hardly falls or the pass limit is reached.
 */
#include "hostlib/KMeansRefinement.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "hostlib/ParallelTasks.hpp"

namespace host {

namespace {

constexpr std::size_t kColorsPerTask = 2048;
// Refinement stops once a pass lowers the error by less than this fraction.
constexpr double kMinimumGain = 1.0 / 1000;
constexpr int kMaxPasses = 32;

// The centres as separate channel arrays, so the distance loop vectorises.
struct Centres {
    explicit Centres(const std::vector<WeightedColor>& centres)
        : red(centres.size()),
          green(centres.size()),
          blue(centres.size()),
          distance(centres.size()) {
        for (std::size_t i = 0; i < centres.size(); ++i) {
            red[i] = centres[i].red;
            green[i] = centres[i].green;
            blue[i] = centres[i].blue;
        }
    }

    // Overwrites the distance array on each call, so threads must not share one object.
    // min_element returns the first minimum, so ties go to the lower centre index.
    std::size_t nearest(const WeightedColor& color) {
        const std::size_t count = red.size();
        for (std::size_t i = 0; i < count; ++i) {
            const float dr = red[i] - color.red;
            const float dg = green[i] - color.green;
            const float db = blue[i] - color.blue;
            distance[i] = dr * dr + dg * dg + db * db;
        }
        return std::size_t(std::min_element(distance.begin(), distance.end()) - distance.begin());
    }

    std::vector<float> red, green, blue, distance;
};

// Weighted channel sums in double, since adding many small terms to a large float total would lose
// them.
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

class KMeans {
public:
    KMeans(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres)
        : colors_(colors),
          centres_(centres),
          nearest_(colors.size()),
          chunks_((colors.size() + kColorsPerTask - 1) / kColorsPerTask, kConversionWorkers) {}

    // One assignment and update; returns the error of the assignment.
    double pass() {
        assign();
        std::vector<Accumulator> sums(centres_.size());
        double error = 0;
        std::size_t worst = 0;
        double worstError = -1;
        // Sums run in colour order, so the result does not depend on the
        // number of threads.
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            const WeightedColor& color = colors_[i];
            const double w = color.weight;
            Accumulator& sum = sums[nearest_[i]];
            sum.red += w * color.red;
            sum.green += w * color.green;
            sum.blue += w * color.blue;
            sum.weight += w;
            // Measured against the centres used for the assignment; they must not move until this
            // loop is done.
            const double colorError = w * squaredDistance(color, centres_[nearest_[i]]);
            error += colorError;
            if (colorError > worstError) {
                worstError = colorError;
                worst = i;
            }
        }
        for (std::size_t i = 0; i < centres_.size(); ++i) {
            const Accumulator& sum = sums[i];
            // A centre without colours has zero weight, and dividing by it would give no usable
            // mean.
            if (sum.weight > 0) {
                centres_[i] = {float(sum.red / sum.weight), float(sum.green / sum.weight),
                               float(sum.blue / sum.weight), float(sum.weight)};
            } else if (worstError > 0) {
                // Restart an empty centre on the colour with the largest weighted error. Zeroing
                // worstError lets only one centre per pass do so, as a second would land on the
                // same colour; other empty centres stay put.
                centres_[i] = colors_[worst];
                worstError = 0;
            }
        }
        return error;
    }

private:
    void assign() {
        // One copy of the centres per worker, made on its first chunk and dropped after the pass,
        // because the centres change between passes.
        std::vector<std::optional<Centres>> centres(chunks_.workerCount());
        chunks_.run([&](std::size_t chunk, std::size_t worker) {
            if (!centres[worker]) centres[worker].emplace(centres_);
            // The last chunk may be short: 5,000 colours make three chunks, and the third covers
            // 4,096 to 4,999.
            const std::size_t end = std::min(colors_.size(), (chunk + 1) * kColorsPerTask);
            for (std::size_t i = chunk * kColorsPerTask; i < end; ++i) {
                // Chunks cover separate index ranges, so workers never write the same element.
                nearest_[i] = std::uint32_t(centres[worker]->nearest(colors_[i]));
            }
        });
    }

    const std::vector<WeightedColor>& colors_;
    std::vector<WeightedColor>& centres_;
    std::vector<std::uint32_t> nearest_;
    ParallelTasks chunks_;
};

}  // namespace

void refineKMeans(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres) {
    if (centres.size() < 2 || colors.empty()) return;
    KMeans kMeans(colors, centres);
    double previous = kMeans.pass();
    for (int pass = 1; pass < kMaxPasses; ++pass) {
        const double error = kMeans.pass();
        // With a previous error of 1000, a pass reaching 999.5 gains 0.5, less than the required
        // 1, and ends the loop. That pass has already moved the centres, and the move is kept.
        if (previous - error < kMinimumGain * previous) break;
        previous = error;
    }
}

}  // namespace host
