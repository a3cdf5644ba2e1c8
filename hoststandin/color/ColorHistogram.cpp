#include "ColorHistogram.hpp"

namespace host {

ColorHistogram::ColorHistogram() : bins_(kBinCount) {}

void ColorHistogram::addRow(const std::uint8_t* rgb, std::size_t width) {
    constexpr int kShift = 8 - kLevelBits;
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t red = rgb[0];
        const std::uint32_t green = rgb[1];
        const std::uint32_t blue = rgb[2];
        Bin& bin = bins_[binIndex(red >> kShift, green >> kShift, blue >> kShift)];
        ++bin.count;
        bin.sumRed += red;
        bin.sumGreen += green;
        bin.sumBlue += blue;
        bin.sumSquares += red * red + green * green + blue * blue;
    }
}

void ColorHistogram::add(const ColorHistogram& other) {
    for (std::size_t i = 0; i < kBinCount; ++i) {
        const Bin& from = other.bins_[i];
        Bin& to = bins_[i];
        to.count += from.count;
        to.sumRed += from.sumRed;
        to.sumGreen += from.sumGreen;
        to.sumBlue += from.sumBlue;
        to.sumSquares += from.sumSquares;
    }
}

}  // namespace host
