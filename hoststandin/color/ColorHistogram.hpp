#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Pixel counts and colour moments of an image on a grid of 32 levels per
// channel. The sums keep the full 8-bit values, so each bin knows the exact
// mean and spread of the colours that fell into it.
class ColorHistogram {
public:
    static constexpr int kLevelBits = 5;
    static constexpr int kLevels = 1 << kLevelBits;
    static constexpr std::size_t kBinCount = std::size_t{1} << (3 * kLevelBits);

    struct Bin {
        std::uint64_t count = 0;
        std::uint64_t sumRed = 0;
        std::uint64_t sumGreen = 0;
        std::uint64_t sumBlue = 0;
        // Sum of red² + green² + blue².
        std::uint64_t sumSquares = 0;
    };

    ColorHistogram();

    static std::size_t binIndex(int redLevel, int greenLevel, int blueLevel) {
        return (static_cast<std::size_t>(redLevel) << (2 * kLevelBits)) |
               (static_cast<std::size_t>(greenLevel) << kLevelBits) |
               static_cast<std::size_t>(blueLevel);
    }

    // Adds a row of red, green, blue bytes.
    void addRow(const std::uint8_t* rgb, std::size_t width);
    // Adds the pixels of another histogram.
    void add(const ColorHistogram& other);

    const Bin& bin(std::size_t index) const { return bins_[index]; }

private:
    std::vector<Bin> bins_;
};

}  // namespace host
