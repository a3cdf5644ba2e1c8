#include "GrainDifference.hpp"

#include <cstddef>
#include <vector>

namespace animation {

namespace {

// The largest squared RGB distance between two colours.
constexpr std::size_t kMaxSquaredDistance = 3 * 255 * 255;

}  // namespace

std::uint32_t grainDifference(const Canvas& canvas) {
    // Counted by value rather than kept, so that a large screen takes no
    // more memory than a small one.
    std::vector<std::uint64_t> counts(kMaxSquaredDistance + 1, 0);
    std::uint64_t pairs = 0;
    for (std::int32_t y = 0; y < canvas.size.height; ++y) {
        const Pixel* row = canvas.row(y);
        for (std::int32_t x = 1; x < canvas.size.width; ++x) {
            if (!isOpaque(row[x - 1]) || !isOpaque(row[x])) continue;
            ++counts[std::size_t(squaredDistance(row[x - 1], row[x]))];
            ++pairs;
        }
    }
    if (pairs == 0) return 0;
    // The value of the pair that sorts at pairs / 2, counted from 0.
    std::size_t value = 0;
    for (std::uint64_t through = counts[0]; through <= pairs / 2;) through += counts[++value];
    return std::uint32_t(value);
}

}  // namespace animation
