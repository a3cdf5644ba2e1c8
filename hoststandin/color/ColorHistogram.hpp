#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "WeightedColor.hpp"

namespace host {

// Pixel counts of an image on a grid of 64 levels per channel, with the sum
// of the bits below the cell for each channel, so each cell knows the exact
// mean of the colours that fell into it. 32-bit counters hold up to
// kMaxPixels pixels.
class ColorHistogram {
public:
    static constexpr int kLevelBits = 6;
    static constexpr std::size_t kBinCount = std::size_t{1} << (3 * kLevelBits);
    static constexpr std::size_t kMaxPixels = std::size_t{1} << 30;

    ColorHistogram();

    // Adds a row of red, green, blue bytes.
    void addRow(const std::uint8_t* rgb, std::size_t width);
    // Adds the pixels of another histogram.
    void add(const ColorHistogram& other);

    // The mean colour and pixel count of every occupied cell.
    std::vector<WeightedColor> occupiedCells() const;

private:
    struct Bin {
        std::uint32_t count = 0;
        std::uint32_t lowRed = 0;
        std::uint32_t lowGreen = 0;
        std::uint32_t lowBlue = 0;
    };

    std::vector<Bin> bins_;
};

}  // namespace host
