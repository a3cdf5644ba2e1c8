#include "AnimationPalette.hpp"

#include <algorithm>
#include <limits>

#include "DistinctColorTable.hpp"
#include "ExactColorCounts.hpp"
#include "PaletteBuilder.hpp"
#include "ParallelTasks.hpp"

namespace animation {

namespace {

constexpr std::size_t kRgbBytes = 3;
// Rows one task of a count of changed pixels takes.
constexpr std::int32_t kCountedRows = 64;
// Histogram cells one task of the palette error searches.
constexpr std::size_t kCellsPerTask = 2048;
// A palette fitted to an error target keeps at least this share of the
// budget (a quarter): grain takes fewer colours without much more error,
// but a small frame of grain then falls below what a full palette shows.
constexpr std::size_t kFewestColorsDivisor = 4;
// Nor does it go below two colours, whatever the budget.
constexpr std::size_t kFewestFittedColors = 2;
// Under grain far stronger than the palette's error it may keep an eighth
// of the budget; fewer colours band the gradients under the grain.
constexpr std::size_t kFewestUnderGrainDivisor = 8;
// The palette's error counts as hidden by the grain while it is at most
// this share of the grain's own.
constexpr double kHiddenGrainShare = 0.5;

// The squared distance of the colour to its nearest entry, the entries in
// order of red. The search goes out both ways from the colour's red and
// stops where the red difference alone is as far as the nearest found:
// every entry beyond it is at least as far, as rounding keeps the order of
// sums of squares, so the result is the nearest of all entries.
double nearestSquaredDistance(const host::WeightedColor& color,
                              const std::vector<host::PaletteEntry>& byRed) {
    double nearest = std::numeric_limits<double>::max();
    // Whether the entry's red difference leaves it in reach; in reach, it is
    // measured.
    const auto inReach = [&](const host::PaletteEntry& entry) {
        const double dr = double(color.red) - entry.red;
        if (dr * dr >= nearest) return false;
        const double dg = double(color.green) - entry.green;
        const double db = double(color.blue) - entry.blue;
        nearest = std::min(nearest, dr * dr + dg * dg + db * db);
        return true;
    };
    const auto above = std::partition_point(
        byRed.begin(), byRed.end(),
        [&](const host::PaletteEntry& entry) { return double(entry.red) < double(color.red); });
    for (auto entry = above; entry != byRed.end(); ++entry) {
        if (!inReach(*entry)) break;
    }
    for (auto entry = above; entry != byRed.begin();) {
        if (!inReach(*--entry)) break;
    }
    return nearest;
}

}  // namespace

std::uint64_t addChangedPixels(host::ColorHistogram& histogram, const AreaPixels& now,
                               const AreaPixels* previous) {
    const Rect& area = now.area();
    std::uint64_t added = 0;
    std::vector<std::uint8_t> rgb(kRgbBytes * std::size_t(std::max(0, area.width())));
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* pixels = now.row(y);
        const Pixel* before = previous ? previous->row(y) : nullptr;
        std::size_t count = 0;
        for (std::int32_t x = 0; x < area.width(); ++x) {
            if (!isOpaque(pixels[x]) || (before && before[x] == pixels[x])) continue;
            rgb[kRgbBytes * count] = host::redOf(pixels[x]);
            rgb[kRgbBytes * count + 1] = host::greenOf(pixels[x]);
            rgb[kRgbBytes * count + 2] = host::blueOf(pixels[x]);
            ++count;
        }
        histogram.addRow(rgb.data(), count);
        added += count;
    }
    return added;
}

std::optional<std::vector<host::WeightedColor>> changedColors(const AreaPixels& now,
                                                              const AreaPixels* previous) {
    const Rect& area = now.area();
    host::ExactColorCounts counts;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* pixels = now.row(y);
        const Pixel* before = previous ? previous->row(y) : nullptr;
        for (std::int32_t x = 0; x < area.width(); ++x) {
            if (!isOpaque(pixels[x]) || (before && before[x] == pixels[x])) continue;
            if (!counts.add(colorOf(pixels[x]), 1)) return std::nullopt;
        }
    }
    return counts.weightedColors();
}

std::uint64_t changedPixelCount(const AreaPixels& now, const AreaPixels* previous) {
    const Rect& area = now.area();
    if (!previous) return std::uint64_t(area.width()) * std::uint64_t(area.height());
    if (area.isEmpty()) return 0;
    // Bands of rows counted side by side.
    const std::size_t bandCount = std::size_t((area.height() + kCountedRows - 1) / kCountedRows);
    const host::ParallelTasks bands(bandCount, host::kConversionWorkers);
    std::vector<std::uint64_t> changed(bandCount, 0);
    bands.run([&](std::size_t band, std::size_t) {
        const std::int32_t top = area.top + std::int32_t(band) * kCountedRows;
        std::uint64_t count = 0;
        for (std::int32_t y = top; y < std::min(area.bottom, top + kCountedRows); ++y) {
            const Pixel* pixels = now.row(y);
            const Pixel* before = previous->row(y);
            for (std::int32_t x = 0; x < area.width(); ++x) count += pixels[x] != before[x];
        }
        changed[band] = count;
    });
    std::uint64_t total = 0;
    for (const std::uint64_t count : changed) total += count;
    return total;
}

bool needsColorReduction(const Canvas& canvas, std::size_t maxColors) {
    host::DistinctColorTable colors(maxColors);
    Pixel previous = kTransparentPixel;
    for (Pixel pixel : canvas.pixels) {
        if (pixel == previous || !isOpaque(pixel)) continue;
        if (!colors.add(colorOf(pixel))) return true;
        previous = pixel;
    }
    return false;
}

std::vector<host::PaletteEntry> choosePalette(const host::ColorHistogram& histogram,
                                              std::size_t maxColors, std::size_t maxWorkers,
                                              const host::ChannelWeights& weights) {
    return choosePalette(histogram.occupiedCells(), maxColors, maxWorkers, weights);
}

std::vector<host::PaletteEntry> choosePalette(std::vector<host::WeightedColor> cells,
                                              std::size_t maxColors, std::size_t maxWorkers,
                                              const host::ChannelWeights& weights) {
    return host::buildPalette(std::move(cells), maxColors, maxWorkers, weights);
}

FittedPalette choosePaletteWithin(std::vector<host::WeightedColor> cells, std::size_t maxColors,
                                  double errorRatio, const host::ChannelWeights& weights,
                                  std::size_t maxWorkers, double grainError) {
    const std::size_t fewest =
        std::max<std::size_t>(kFewestFittedColors, maxColors / kFewestColorsDivisor);
    if (errorRatio <= 1 || maxColors <= fewest) {
        return {choosePalette(std::move(cells), maxColors, maxWorkers, weights), maxColors};
    }
    FittedPalette best{choosePalette(cells, maxColors, maxWorkers, weights), maxColors};
    const double target = errorRatio * paletteError(cells, best.palette, maxWorkers);
    // Halvings of the budget, searched by bisection: the error grows as the
    // colours fall.
    std::size_t within = 0;  // halvings known to keep within the target
    std::size_t beyond = 1;  // halvings known to go past it, or below the fewest
    while ((maxColors >> beyond) >= fewest) ++beyond;
    while (beyond - within > 1) {
        const std::size_t halvings = (within + beyond) / 2;
        std::vector<host::PaletteEntry> palette =
            choosePalette(cells, maxColors >> halvings, maxWorkers, weights);
        if (paletteError(cells, palette, maxWorkers) <= target) {
            within = halvings;
            best = {std::move(palette), maxColors >> halvings};
        } else {
            beyond = halvings;
        }
    }
    if ((maxColors >> beyond) >= fewest) return best;
    // Down to the quarter: the grain may hide what fewer colours leave.
    const std::size_t fewestUnderGrain =
        std::max<std::size_t>(kFewestFittedColors, maxColors / kFewestUnderGrainDivisor);
    for (std::size_t halvings = beyond; (maxColors >> halvings) >= fewestUnderGrain; ++halvings) {
        std::vector<host::PaletteEntry> palette =
            choosePalette(cells, maxColors >> halvings, maxWorkers, weights);
        if (paletteError(cells, palette, maxWorkers) > kHiddenGrainShare * grainError) break;
        best = {std::move(palette), maxColors >> halvings, true};
    }
    return best;
}

double paletteError(const host::ColorHistogram& histogram,
                    const std::vector<host::PaletteEntry>& palette, std::size_t maxWorkers) {
    if (palette.empty()) return 0;
    return paletteError(histogram.occupiedCells(), palette, maxWorkers);
}

double paletteError(const std::vector<host::WeightedColor>& cells,
                    const std::vector<host::PaletteEntry>& palette, std::size_t maxWorkers) {
    if (palette.empty()) return 0;
    std::vector<host::PaletteEntry> byRed = palette;
    std::sort(
        byRed.begin(), byRed.end(),
        [](const host::PaletteEntry& a, const host::PaletteEntry& b) { return a.red < b.red; });
    std::vector<double> nearest(cells.size());
    const host::ParallelTasks tasks((cells.size() + kCellsPerTask - 1) / kCellsPerTask, maxWorkers);
    tasks.run([&](std::size_t task, std::size_t) {
        const std::size_t end = std::min(cells.size(), (task + 1) * kCellsPerTask);
        for (std::size_t i = task * kCellsPerTask; i < end; ++i) {
            nearest[i] = nearestSquaredDistance(cells[i], byRed);
        }
    });
    // Summed in the cells' order, so that the mean does not depend on the
    // workers.
    double error = 0;
    double pixels = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        error += double(cells[i].weight) * nearest[i];
        pixels += double(cells[i].weight);
    }
    return pixels == 0 ? 0 : error / pixels;
}

}  // namespace animation
