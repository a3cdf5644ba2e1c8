#include "PaletteBuilder.hpp"

#include <algorithm>
#include <cmath>

#include "ErrorSplitting.hpp"
#include "KMeansRefinement.hpp"

namespace host {

namespace {

std::uint8_t toChannel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<PaletteEntry> buildPalette(std::vector<WeightedColor> colors, std::size_t maxColors,
                                       std::size_t maxWorkers) {
    colors.erase(std::remove_if(colors.begin(), colors.end(),
                                [](const WeightedColor& c) { return !(c.weight > 0); }),
                 colors.end());
    // Splitting gives every distinct colour a group of its own when they
    // fit, and k-means then keeps them where they are.
    std::vector<WeightedColor> centres = splitByError(colors, maxColors, maxWorkers);
    if (centres.size() == maxColors) refineKMeans(colors, centres, maxWorkers);

    std::vector<PaletteEntry> palette;
    palette.reserve(centres.size());
    for (const WeightedColor& centre : centres) {
        const PaletteEntry entry{toChannel(centre.red), toChannel(centre.green),
                                 toChannel(centre.blue)};
        if (std::find(palette.begin(), palette.end(), entry) == palette.end()) {
            palette.push_back(entry);
        }
    }
    return palette;
}

}  // namespace host
