#include "AnimationPalette.hpp"

#include <algorithm>
#include <limits>

#include "DistinctColorTable.hpp"
#include "PaletteBuilder.hpp"

namespace animation {

namespace {

constexpr std::size_t kRgbBytes = 3;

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

std::uint64_t changedPixelCount(const AreaPixels& now, const AreaPixels* previous) {
    const Rect& area = now.area();
    if (!previous) return std::uint64_t(area.width()) * std::uint64_t(area.height());
    std::uint64_t changed = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* pixels = now.row(y);
        const Pixel* before = previous->row(y);
        for (std::int32_t x = 0; x < area.width(); ++x) changed += pixels[x] != before[x];
    }
    return changed;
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
                                              std::size_t maxColors) {
    return host::buildPalette(histogram.occupiedCells(), maxColors);
}

double paletteError(const host::ColorHistogram& histogram,
                    const std::vector<host::PaletteEntry>& palette) {
    double error = 0;
    double pixels = 0;
    for (const host::WeightedColor& cell : histogram.occupiedCells()) {
        double nearest = std::numeric_limits<double>::max();
        for (const host::PaletteEntry& entry : palette) {
            const double dr = double(cell.red) - entry.red;
            const double dg = double(cell.green) - entry.green;
            const double db = double(cell.blue) - entry.blue;
            nearest = std::min(nearest, dr * dr + dg * dg + db * db);
        }
        if (palette.empty()) continue;
        error += double(cell.weight) * nearest;
        pixels += double(cell.weight);
    }
    return pixels == 0 ? 0 : error / pixels;
}

}  // namespace animation
