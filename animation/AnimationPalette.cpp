#include "AnimationPalette.hpp"

#include <limits>

#include "DistinctColorTable.hpp"
#include "KMeansRefinement.hpp"
#include "WuQuantizer.hpp"

namespace animation {

namespace {

constexpr int kKMeansPasses = 4;
constexpr std::size_t kRgbBytes = 3;

}  // namespace

std::uint64_t addChangedPixels(host::ColorHistogram& histogram, const Canvas& canvas,
                               const Canvas* previous) {
    std::uint64_t added = 0;
    std::vector<std::uint8_t> rgb(kRgbBytes * std::size_t(canvas.size.width));
    for (std::int32_t y = 0; y < canvas.size.height; ++y) {
        const Pixel* now = canvas.row(y);
        const Pixel* before = previous ? previous->row(y) : nullptr;
        std::size_t count = 0;
        for (std::int32_t x = 0; x < canvas.size.width; ++x) {
            if (!isOpaque(now[x]) || (before && before[x] == now[x])) continue;
            rgb[kRgbBytes * count] = host::redOf(now[x]);
            rgb[kRgbBytes * count + 1] = host::greenOf(now[x]);
            rgb[kRgbBytes * count + 2] = host::blueOf(now[x]);
            ++count;
        }
        histogram.addRow(rgb.data(), count);
        added += count;
    }
    return added;
}

std::uint64_t changedPixelCount(const Canvas& canvas, const Canvas* previous) {
    if (!previous) return canvas.pixels.size();
    std::uint64_t changed = 0;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
        changed += canvas.pixels[i] != previous->pixels[i];
    }
    return changed;
}

bool needsColorReduction(const Canvas& canvas) {
    host::DistinctColorTable colors(kMaxFrameColors);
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
    std::vector<host::PaletteEntry> palette = roughPalette(histogram, maxColors);
    host::refinePaletteKMeans(histogram, palette, kKMeansPasses);
    return palette;
}

std::vector<host::PaletteEntry> roughPalette(const host::ColorHistogram& histogram,
                                             std::size_t maxColors) {
    return host::wuPalette(histogram, maxColors);
}

double paletteError(const host::ColorHistogram& histogram,
                    const std::vector<host::PaletteEntry>& palette) {
    double error = 0;
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < host::ColorHistogram::kBinCount; ++i) {
        const host::ColorHistogram::Bin& bin = histogram.bin(i);
        if (bin.count == 0) continue;
        const double count = double(bin.count);
        const double red = double(bin.sumRed) / count;
        const double green = double(bin.sumGreen) / count;
        const double blue = double(bin.sumBlue) / count;
        double nearest = std::numeric_limits<double>::max();
        const host::PaletteEntry* chosen = nullptr;
        for (const host::PaletteEntry& entry : palette) {
            const double dr = red - entry.red, dg = green - entry.green, db = blue - entry.blue;
            const double distance = dr * dr + dg * dg + db * db;
            if (distance < nearest) {
                nearest = distance;
                chosen = &entry;
            }
        }
        if (!chosen) continue;
        // The sum over the bin's pixels of |pixel - entry|², from its moments.
        const double er = chosen->red, eg = chosen->green, eb = chosen->blue;
        error +=
            double(bin.sumSquares) -
            2 * (er * double(bin.sumRed) + eg * double(bin.sumGreen) + eb * double(bin.sumBlue)) +
            count * (er * er + eg * eg + eb * eb);
        pixels += bin.count;
    }
    return pixels == 0 ? 0 : error / double(pixels);
}

}  // namespace animation
