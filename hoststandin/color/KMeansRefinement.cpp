#include "KMeansRefinement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "ParallelTasks.hpp"

namespace host {

namespace {

constexpr std::size_t kPointsPerTask = 2048;

struct WeightedColor {
    float red;
    float green;
    float blue;
    float weight;
};

std::vector<WeightedColor> occupiedBins(const ColorHistogram& histogram) {
    std::vector<WeightedColor> points;
    for (std::size_t i = 0; i < ColorHistogram::kBinCount; ++i) {
        const auto& bin = histogram.bin(i);
        if (bin.count == 0) continue;
        const double count = double(bin.count);
        points.push_back({float(bin.sumRed / count), float(bin.sumGreen / count),
                          float(bin.sumBlue / count), float(count)});
    }
    return points;
}

// The centres as separate channel arrays, so the distance loop vectorises.
struct Centres {
    explicit Centres(const std::vector<PaletteEntry>& palette)
        : red(palette.size()),
          green(palette.size()),
          blue(palette.size()),
          distance(palette.size()) {
        for (std::size_t i = 0; i < palette.size(); ++i) {
            red[i] = palette[i].red;
            green[i] = palette[i].green;
            blue[i] = palette[i].blue;
        }
    }

    std::size_t nearest(const WeightedColor& point) {
        const std::size_t count = red.size();
        for (std::size_t i = 0; i < count; ++i) {
            const float dr = red[i] - point.red;
            const float dg = green[i] - point.green;
            const float db = blue[i] - point.blue;
            distance[i] = dr * dr + dg * dg + db * db;
        }
        return std::min_element(distance.begin(), distance.end()) - distance.begin();
    }

    std::vector<float> red, green, blue, distance;
};

struct Accumulator {
    double red = 0;
    double green = 0;
    double blue = 0;
    double weight = 0;
};

std::uint8_t toChannel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void refinePaletteKMeans(const ColorHistogram& histogram, std::vector<PaletteEntry>& palette,
                         int passes) {
    if (palette.size() < 2) return;
    const std::vector<WeightedColor> points = occupiedBins(histogram);
    std::vector<std::size_t> nearest(points.size());
    const ParallelTasks chunks((points.size() + kPointsPerTask - 1) / kPointsPerTask,
                               kConversionWorkers);
    for (int pass = 0; pass < passes; ++pass) {
        // The assignment runs in parallel; the sums below stay in point
        // order, so the palette does not depend on the number of threads.
        std::vector<std::optional<Centres>> centres(chunks.workerCount());
        chunks.run([&](std::size_t chunk, std::size_t worker) {
            if (!centres[worker]) centres[worker].emplace(palette);
            const std::size_t end = std::min(points.size(), (chunk + 1) * kPointsPerTask);
            for (std::size_t i = chunk * kPointsPerTask; i < end; ++i) {
                nearest[i] = centres[worker]->nearest(points[i]);
            }
        });
        std::vector<Accumulator> sums(palette.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const WeightedColor& point = points[i];
            Accumulator& sum = sums[nearest[i]];
            sum.red += double(point.red) * point.weight;
            sum.green += double(point.green) * point.weight;
            sum.blue += double(point.blue) * point.weight;
            sum.weight += point.weight;
        }
        // An entry that won no bin keeps its colour.
        for (std::size_t i = 0; i < palette.size(); ++i) {
            if (sums[i].weight <= 0) continue;
            palette[i] = {toChannel(sums[i].red / sums[i].weight),
                          toChannel(sums[i].green / sums[i].weight),
                          toChannel(sums[i].blue / sums[i].weight)};
        }
    }
}

}  // namespace host
