#include "PaletteConversion.hpp"

#include <algorithm>
#include <atomic>
#include <optional>

#include "ColorHistogram.hpp"
#include "DistinctColorTable.hpp"
#include "ExactColorCounts.hpp"
#include "KMeansRefinement.hpp"
#include "PaletteBuilder.hpp"
#include "PaletteMapping.hpp"
#include "ParallelTasks.hpp"
#include "RgbRowSource.hpp"
#include "SmoothnessWeights.hpp"

namespace host {

namespace {

constexpr std::int32_t kHistogramRows = 256;
// Rows one task of the indexing of an image of few colours takes.
constexpr std::int32_t kIndexedRows = 64;
// Images with too many colours to count them all are clustered on the exact
// colours of evenly spaced rows, about this many pixels of them: on 8 MP
// photos as good as twice as many, in a fifth less time.
constexpr std::size_t kSampledPixels = ExactColorCounts::kMaxColors / 2;
// A sample with more than one distinct colour in this many pixels is taken
// for a photo's.
constexpr std::size_t kPhotoSampleShare = 4;
// Images of at least this many pixels that are counted whole have their
// plain and smoothness counts taken on two threads at once.
constexpr std::size_t kCountsAtOncePixels = 128 * 128;
// An image counted whole is taken for a photograph with more than one
// distinct colour in this many pixels (real photographs have one in two to
// one in seven; drawings, logos and screenshots far fewer).
constexpr std::size_t kPhotoColorShare = 8;
// Photographs of fewer pixels than this take kSmallPhotographChannelWeights.
constexpr std::size_t kSmallPhotographPixels = 128 * 128;

PaletteEntry entryOf(ColorWord color) {
    return {redOf(color), greenOf(color), blueOf(color)};
}

// A palette bitmap already meets the target when its palette fits the
// budget and no index points past it.
bool isValidPaletteBitmap(const HostBitmap& bitmap, std::size_t budget) {
    if (bitmap.pixelFormat() != PixelFormat::Palette8 || bitmap.palette().empty()) return false;
    const std::size_t entries = bitmap.palette().size();
    if (entries > budget) return false;
    const Size size = bitmap.sizePixels();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = bitmap.row(y);
        if (std::any_of(row, row + size.width,
                        [entries](std::uint8_t i) { return i >= entries; })) {
            return false;
        }
    }
    return true;
}

// The image's distinct colours, or nothing when there are more than limit.
std::optional<DistinctColorTable> distinctColors(const HostBitmap& source, std::size_t limit) {
    DistinctColorTable table(limit);
    RgbRowSource rows(source);
    const Size size = source.sizePixels();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* rgb = rows.row(y);
        ColorWord previous = 0xFFFF'FFFF;
        for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
            const ColorWord color = makeColor(rgb[0], rgb[1], rgb[2]);
            if (color == previous) continue;
            if (!table.add(color)) return std::nullopt;
            previous = color;
        }
    }
    return table;
}

HostBitmap exactPaletteBitmap(const HostBitmap& source, const DistinctColorTable& colors,
                              std::vector<PaletteEntry> palette) {
    const std::size_t firstIndex = palette.size();
    for (ColorWord color : colors.colors()) palette.push_back(entryOf(color));
    const Size size = source.sizePixels();
    HostBitmap target(size, PixelFormat::Palette8);
    // Each row goes on its own, so bands of rows are indexed side by side;
    // a run of one colour is one look-up.
    std::uint8_t* const targetRows = target.mutableRow(0);
    const std::size_t targetStride = target.stride();
    const ParallelTasks bands((std::size_t(size.height) + kIndexedRows - 1) / kIndexedRows,
                              kConversionWorkers);
    bands.run([&](std::size_t band, std::size_t) {
        RgbRowSource rows(source);
        const std::int32_t first = std::int32_t(band) * kIndexedRows;
        const std::int32_t end = std::min(size.height, first + kIndexedRows);
        for (std::int32_t y = first; y < end; ++y) {
            const std::uint8_t* rgb = rows.row(y);
            std::uint8_t* indices = targetRows + std::size_t(y) * targetStride;
            ColorWord previous = 0;
            std::uint8_t index = 0;
            for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
                const ColorWord color = makeColor(rgb[0], rgb[1], rgb[2]);
                if (x == 0 || color != previous) {
                    index = static_cast<std::uint8_t>(firstIndex + colors.indexOf(color));
                    previous = color;
                }
                indices[x] = index;
            }
        }
    });
    target.setPalette(std::move(palette));
    return target;
}

// The exact colours with their counts of every rowStep-th row, or nothing
// when there are more than mostColors or too many for clustering on them to
// pay, or once abandoned is set.
std::optional<std::vector<WeightedColor>> exactColors(
    const HostBitmap& source, std::int32_t rowStep, const std::atomic<bool>* abandoned = nullptr,
    std::size_t mostColors = ExactColorCounts::kMaxColors) {
    ExactColorCounts counts;
    RgbRowSource rows(source);
    const Size size = source.sizePixels();
    const auto stopped = [&] {
        return (abandoned != nullptr && *abandoned) || counts.size() > mostColors;
    };
    for (std::int32_t y = 0; y < size.height; y += rowStep) {
        if (stopped()) return std::nullopt;
        const std::uint8_t* rgb = rows.row(y);
        // Runs of one colour are counted at once.
        std::int32_t runStart = 0;
        ColorWord runColor = makeColor(rgb[0], rgb[1], rgb[2]);
        for (std::int32_t x = 1; x <= size.width; ++x) {
            const ColorWord color =
                x < size.width ? makeColor(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]) : ~runColor;
            if (color == runColor) continue;
            if (!counts.add(runColor, std::uint32_t(x - runStart))) return std::nullopt;
            runStart = x;
            runColor = color;
        }
    }
    if (stopped()) return std::nullopt;
    // The table goes before clustering starts.
    return counts.weightedColors();
}

// The counts of every rowStep-th row to cluster on: by smoothness when they
// show a photograph (more than one distinct colour in photoShare of the
// countedPixels), else plain; nothing when there are too many colours.
struct RowCounts {
    std::optional<std::vector<WeightedColor>> colors;
    bool photo = false;
};

// The plain and the smoothness counts are taken at once on two threads.
// Both hold the same colours (every counted pixel's), so the plain count
// stops as soon as it has a photograph's colours, the smoothness counts are
// abandoned once the plain count is done with fewer, and the plain count
// once the smoothness counts are done with a photograph's or too many.
RowCounts rowCounts(const HostBitmap& source, std::int32_t rowStep, std::size_t photoShare,
                    std::size_t countedPixels) {
    const auto isPhoto = [&](const std::optional<std::vector<WeightedColor>>& colors) {
        return colors && colors->size() * photoShare > countedPixels;
    };
    std::optional<std::vector<WeightedColor>> plain;
    std::optional<std::vector<WeightedColor>> weighted;
    std::atomic<bool> plainAbandoned{false};
    std::atomic<bool> weightedAbandoned{false};
    // The smoothness counts, the longer ones and those a photograph wants,
    // are the first task, which the calling thread takes at once: a helper
    // may take milliseconds to wake on a busy machine, or to start in a
    // process's first conversion.
    const ParallelTasks tasks(2, 2);
    tasks.run([&](std::size_t task, std::size_t) {
        if (task == 0) {
            weighted = smoothnessWeightedColors(source, rowStep, &weightedAbandoned);
            if (!weightedAbandoned && (!weighted || isPhoto(weighted))) plainAbandoned = true;
        } else {
            plain = exactColors(source, rowStep, &plainAbandoned, countedPixels / photoShare);
            if (plain) weightedAbandoned = true;
        }
    });
    if (isPhoto(weighted)) return {std::move(weighted), true};
    return {std::move(plain), false};
}

// The mean colours and counts of the image's histogram cells. Bands of rows
// go to per-worker histograms, summed at the end; sums do not depend on the
// order, so neither does the result. Images too large for one histogram's
// counters are counted in passes, each adding its own cells.
std::vector<WeightedColor> histogramCellsOf(const HostBitmap& source) {
    const Size size = source.sizePixels();
    const std::int32_t rowsPerPass = std::int32_t(std::clamp<std::size_t>(
        ColorHistogram::kMaxPixels / std::size_t(size.width), 1, std::size_t(size.height)));
    std::vector<WeightedColor> cells;
    for (std::int32_t passStart = 0; passStart < size.height; passStart += rowsPerPass) {
        const std::int32_t passEnd = std::min(size.height, passStart + rowsPerPass);
        const std::size_t bandCount =
            (std::size_t(passEnd - passStart) + kHistogramRows - 1) / kHistogramRows;
        const ParallelTasks bands(bandCount, kConversionWorkers);
        std::vector<ColorHistogram> histograms(bands.workerCount());
        bands.run([&](std::size_t band, std::size_t worker) {
            RgbRowSource rows(source);
            const std::int32_t first = passStart + std::int32_t(band) * kHistogramRows;
            const std::int32_t end = std::min(passEnd, first + kHistogramRows);
            for (std::int32_t y = first; y < end; ++y) {
                histograms[worker].addRow(rows.row(y), static_cast<std::size_t>(size.width));
            }
        });
        for (std::size_t i = 1; i < histograms.size(); ++i) histograms[0].add(histograms[i]);
        const std::vector<WeightedColor> passCells = histograms[0].occupiedCells();
        cells.insert(cells.end(), passCells.begin(), passCells.end());
    }
    return cells;
}

// Clustered on the image's exact colours when they fit the table; else on
// those of a sample of rows, first of all when the sample shows a photo (so
// that no long count overflows); else, for rows too wide for a sample to
// fit, on histogram cells. A photograph's pixels count by how smooth the
// picture is around them.
std::vector<PaletteEntry> quantizedColors(const HostBitmap& source, std::size_t maxColors) {
    const Size size = source.sizePixels();
    const std::size_t pixels = std::size_t(size.width) * std::size_t(size.height);
    const std::int32_t rowStep = std::int32_t((pixels + kSampledPixels - 1) / kSampledPixels);
    const std::size_t sampledPixels =
        std::size_t(size.width) *
        ((std::size_t(size.height) + std::size_t(rowStep) - 1) / std::size_t(rowStep));
    // The sample's plain counts, should the whole image have too many colours.
    std::optional<std::vector<WeightedColor>> plainSample;
    if (rowStep > 1) {
        // A photograph's sample takes the smoothness counts.
        RowCounts sample = rowCounts(source, rowStep, kPhotoSampleShare, sampledPixels);
        if (sample.photo) {
            return buildPalette(std::move(*sample.colors), maxColors, kConversionWorkers,
                                kSampledPhotographChannelWeights);
        }
        plainSample = std::move(sample.colors);
    }
    // Counted whole, an image small enough to be its own sample has both
    // counts taken at once too, unless it is so small that handing one to
    // another thread costs more than it saves; the others' smoothness counts
    // are taken only once they show a photograph's colours.
    const bool bothAtOnce = rowStep == 1 && pixels >= kCountsAtOncePixels;
    if (bothAtOnce) {
        RowCounts whole = rowCounts(source, 1, kPhotoColorShare, pixels);
        if (whole.photo) {
            return buildPalette(std::move(*whole.colors), maxColors, kConversionWorkers,
                                kPhotographChannelWeights);
        }
        if (whole.colors) return buildPalette(std::move(*whole.colors), maxColors);
    } else if (std::optional<std::vector<WeightedColor>> plain = exactColors(source, 1)) {
        if (plain->size() * kPhotoColorShare > pixels) {
            if (std::optional<std::vector<WeightedColor>> weighted =
                    smoothnessWeightedColors(source, 1)) {
                return buildPalette(std::move(*weighted), maxColors, kConversionWorkers,
                                    pixels < kSmallPhotographPixels ? kSmallPhotographChannelWeights
                                                                    : kPhotographChannelWeights);
            }
        }
        return buildPalette(std::move(*plain), maxColors);
    }
    // Too many colours to count whole: the sample's, when they fit.
    if (plainSample) return buildPalette(std::move(*plainSample), maxColors);
    return buildPalette(histogramCellsOf(source), maxColors);
}

HostBitmap quantizedBitmap(const HostBitmap& source, std::size_t maxColors,
                           std::vector<PaletteEntry> palette, bool dither) {
    const Size size = source.sizePixels();
    const std::vector<PaletteEntry> colors = quantizedColors(source, maxColors);
    const std::size_t firstIndex = palette.size();
    palette.insert(palette.end(), colors.begin(), colors.end());
    HostBitmap target(size, PixelFormat::Palette8);
    mapToPalette(source, palette, firstIndex, dither, target);
    target.setPalette(std::move(palette));
    return target;
}

}  // namespace

HostBitmap convertToPalette(const HostBitmap& source, PaletteTarget target, bool dither,
                            int maxColors) {
    if (source.isEmpty()) return HostBitmap();
    const std::size_t budget =
        std::size_t(std::clamp(maxColors, kMinReductionColors, kMaxReductionColors));
    const bool reserveSlot = target == PaletteTarget::ColorsWithTransparentSlot;
    if (!reserveSlot && isValidPaletteBitmap(source, budget)) return source;

    std::vector<PaletteEntry> palette;
    if (reserveSlot) palette.push_back(entryOf(kReservedTransparentColor));
    const std::size_t imageColors = budget - palette.size();
    if (auto colors = distinctColors(source, imageColors)) {
        return exactPaletteBitmap(source, *colors, std::move(palette));
    }
    return quantizedBitmap(source, imageColors, std::move(palette), dither);
}

}  // namespace host
