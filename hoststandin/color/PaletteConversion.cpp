#include "PaletteConversion.hpp"

#include <algorithm>
#include <optional>

#include "ColorHistogram.hpp"
#include "DistinctColorTable.hpp"
#include "KMeansRefinement.hpp"
#include "PaletteMapping.hpp"
#include "ParallelTasks.hpp"
#include "RgbRowSource.hpp"
#include "WuQuantizer.hpp"

namespace host {

namespace {

constexpr int kKMeansPasses = 4;
constexpr std::int32_t kHistogramRows = 256;

PaletteEntry entryOf(ColorWord color) {
    return {redOf(color), greenOf(color), blueOf(color)};
}

// A palette bitmap already meets the target unless it has more entries than
// allowed or some index points past its palette.
bool isValidPaletteBitmap(const HostBitmap& bitmap, std::size_t maxColors) {
    if (bitmap.pixelFormat() != PixelFormat::Palette8 || bitmap.palette().empty() ||
        bitmap.palette().size() > maxColors) {
        return false;
    }
    const std::size_t entries = bitmap.palette().size();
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
    RgbRowSource rows(source);
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* rgb = rows.row(y);
        std::uint8_t* indices = target.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
            const ColorWord color = makeColor(rgb[0], rgb[1], rgb[2]);
            indices[x] = static_cast<std::uint8_t>(firstIndex + colors.indexOf(color));
        }
    }
    target.setPalette(std::move(palette));
    return target;
}

// Bands of rows go to per-worker histograms, summed at the end; sums do
// not depend on the order, so neither does the histogram.
ColorHistogram histogramOf(const HostBitmap& source) {
    const Size size = source.sizePixels();
    const std::size_t bandCount = (std::size_t(size.height) + kHistogramRows - 1) / kHistogramRows;
    const ParallelTasks bands(bandCount, kConversionWorkers);
    std::vector<ColorHistogram> partial(bands.workerCount() - 1);
    ColorHistogram histogram;
    bands.run([&](std::size_t band, std::size_t worker) {
        ColorHistogram& into = worker == 0 ? histogram : partial[worker - 1];
        RgbRowSource rows(source);
        const std::int32_t first = std::int32_t(band * kHistogramRows);
        const std::int32_t end = std::min(size.height, std::int32_t(first + kHistogramRows));
        for (std::int32_t y = first; y < end; ++y) {
            into.addRow(rows.row(y), static_cast<std::size_t>(size.width));
        }
    });
    for (const ColorHistogram& part : partial) histogram.add(part);
    return histogram;
}

std::vector<PaletteEntry> quantizedColors(const HostBitmap& source, std::size_t maxColors) {
    const ColorHistogram histogram = histogramOf(source);
    std::vector<PaletteEntry> colors = wuPalette(histogram, maxColors);
    refinePaletteKMeans(histogram, colors, kKMeansPasses);
    return colors;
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
    const std::size_t entryLimit =
        static_cast<std::size_t>(std::clamp(maxColors, kMinReductionColors, kMaxReductionColors));
    const bool reserveSlot = target == PaletteTarget::ColorsWithTransparentSlot;
    if (!reserveSlot && isValidPaletteBitmap(source, entryLimit)) return source;

    std::vector<PaletteEntry> palette;
    if (reserveSlot) palette.push_back(entryOf(kReservedTransparentColor));
    const std::size_t imageColors = entryLimit - palette.size();
    if (auto colors = distinctColors(source, imageColors)) {
        return exactPaletteBitmap(source, *colors, std::move(palette));
    }
    return quantizedBitmap(source, imageColors, std::move(palette), dither);
}

}  // namespace host
