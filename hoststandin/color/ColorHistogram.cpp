/*
 * Files pixels under the top six bits of each channel and sums the two bits cut off, so means need
 * no stored pixels. Rows enter through addRow, add merges histograms bin by bin, and occupiedCells
 * reads the totals. All sums are integers, so the order of rows and merges does not matter.
 */
#include "ColorHistogram.hpp"

namespace host {

namespace {

constexpr int kShift = 8 - ColorHistogram::kLevelBits;
constexpr std::uint32_t kLowMask = (1u << kShift) - 1;

}  // namespace

ColorHistogram::ColorHistogram() : bins_(kBinCount) {}

void ColorHistogram::addRow(const std::uint8_t* rgb, std::size_t width) {
    constexpr int kRedShift = 2 * kLevelBits;
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t red = rgb[0];
        const std::uint32_t green = rgb[1];
        const std::uint32_t blue = rgb[2];
        Bin& bin = bins_[((red >> kShift) << kRedShift) | ((green >> kShift) << kLevelBits) |
                         (blue >> kShift)];
        ++bin.count;
        // Each pixel adds at most 3 here, so kMaxPixels pixels reach 3 * 2^30, which still fits 32
        // bits.
        bin.lowRed += red & kLowMask;
        bin.lowGreen += green & kLowMask;
        bin.lowBlue += blue & kLowMask;
    }
}

void ColorHistogram::add(const ColorHistogram& other) {
    for (std::size_t i = 0; i < kBinCount; ++i) {
        const Bin& from = other.bins_[i];
        Bin& to = bins_[i];
        to.count += from.count;
        to.lowRed += from.lowRed;
        to.lowGreen += from.lowGreen;
        to.lowBlue += from.lowBlue;
    }
}

std::vector<WeightedColor> ColorHistogram::occupiedCells() const {
    constexpr std::size_t kLevelMask = (std::size_t{1} << kLevelBits) - 1;
    std::vector<WeightedColor> cells;
    for (std::size_t i = 0; i < kBinCount; ++i) {
        const Bin& bin = bins_[i];
        if (bin.count == 0) continue;
        const double count = bin.count;
        const auto mean = [&](std::size_t level, std::uint32_t low) {
            // Reds 201 and 203 share level 50 with low bits 1 and 3: 200 + 4 / 2 gives 202.
            return float(double(level << kShift) + low / count);
        };
        cells.push_back({mean(i >> (2 * kLevelBits), bin.lowRed),
                         mean((i >> kLevelBits) & kLevelMask, bin.lowGreen),
                         mean(i & kLevelMask, bin.lowBlue), float(count)});
    }
    return cells;
}

}  // namespace host
