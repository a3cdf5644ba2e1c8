#include "GrainDifference.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace animation {

std::uint32_t grainDifference(const Canvas& canvas) {
    std::vector<std::uint32_t> differences;
    differences.reserve(canvas.pixels.size());
    for (std::int32_t y = 0; y < canvas.size.height; ++y) {
        const Pixel* row = canvas.row(y);
        for (std::int32_t x = 1; x < canvas.size.width; ++x) {
            if (!isOpaque(row[x - 1]) || !isOpaque(row[x])) continue;
            differences.push_back(std::uint32_t(squaredDistance(row[x - 1], row[x])));
        }
    }
    if (differences.empty()) return 0;
    const auto middle = differences.begin() + std::ptrdiff_t(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    return *middle;
}

}  // namespace animation
