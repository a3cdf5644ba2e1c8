#include "hostlib/NearestColorSearch.hpp"

#include <algorithm>
#include <limits>

namespace host {

namespace {

constexpr int square(int value) {
    return value * value;
}

// Least and greatest squared distance from a channel value to the interval
// [low, high].
int leastDistance(int value, int low, int high) {
    return value < low ? square(low - value) : value > high ? square(value - high) : 0;
}
int greatestDistance(int value, int low, int high) {
    return std::max(square(value - low), square(high - value));
}

}  // namespace

NearestColorSearch::NearestColorSearch(const std::vector<PaletteEntry>& palette,
                                       std::size_t firstIndex)
    : firstIndex_(std::min(firstIndex, palette.size())),
      entryCount_(std::min<std::size_t>(palette.size(), 256)),
      red_(entryCount_),
      green_(entryCount_),
      blue_(entryCount_),
      cells_(kCellCount) {
    for (std::size_t i = 0; i < entryCount_; ++i) {
        red_[i] = palette[i].red;
        green_[i] = palette[i].green;
        blue_[i] = palette[i].blue;
    }
}

void NearestColorSearch::fillCell(std::size_t cell, CellRange& range) {
    constexpr int kCellSide = 1 << kCellShift;
    const int redLow = int(cell >> (2 * kCellBits)) << kCellShift;
    const int greenLow = int((cell >> kCellBits) & ((1 << kCellBits) - 1)) << kCellShift;
    const int blueLow = int(cell & ((1 << kCellBits) - 1)) << kCellShift;
    const int redHigh = redLow + kCellSide - 1;
    const int greenHigh = greenLow + kCellSide - 1;
    const int blueHigh = blueLow + kCellSide - 1;

    int bound = std::numeric_limits<int>::max();
    for (std::size_t i = firstIndex_; i < entryCount_; ++i) {
        bound = std::min(bound, greatestDistance(red_[i], redLow, redHigh) +
                                    greatestDistance(green_[i], greenLow, greenHigh) +
                                    greatestDistance(blue_[i], blueLow, blueHigh));
    }
    range.begin = static_cast<std::uint32_t>(candidates_.size());
    for (std::size_t i = firstIndex_; i < entryCount_; ++i) {
        const int least = leastDistance(red_[i], redLow, redHigh) +
                          leastDistance(green_[i], greenLow, greenHigh) +
                          leastDistance(blue_[i], blueLow, blueHigh);
        if (least <= bound) candidates_.push_back(static_cast<std::uint8_t>(i));
    }
    range.count = static_cast<std::uint16_t>(candidates_.size() - range.begin);
    range.filled = true;
}

}  // namespace host
