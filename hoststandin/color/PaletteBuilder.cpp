#include "PaletteBuilder.hpp"

#include <algorithm>
#include <cmath>

#include "ErrorImportance.hpp"
#include "ErrorSplitting.hpp"
#include "KMeansRefinement.hpp"

namespace host {

namespace {

void weigh(std::vector<WeightedColor>& colors, const ChannelWeights& weights) {
    for (WeightedColor& c : colors) {
        c.red *= weights.red;
        c.green *= weights.green;
        c.blue *= weights.blue;
    }
}

ChannelWeights inverse(const ChannelWeights& weights) {
    return {1 / weights.red, 1 / weights.green, 1 / weights.blue};
}

// Rec. 601 luma's weights: the axis along which ChannelWeights::luma
// stretches the colours.
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

// Scales every colour's component along the luma axis by the factor and
// leaves the components across it; the factor's inverse undoes it.
void stretchLuma(std::vector<WeightedColor>& colors, float factor) {
    const float length =
        std::sqrt(kLumaRed * kLumaRed + kLumaGreen * kLumaGreen + kLumaBlue * kLumaBlue);
    const float red = kLumaRed / length, green = kLumaGreen / length, blue = kLumaBlue / length;
    for (WeightedColor& c : colors) {
        const float along = (c.red * red + c.green * green + c.blue * blue) * (factor - 1);
        c.red += along * red;
        c.green += along * green;
        c.blue += along * blue;
    }
}

std::uint8_t toChannel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<PaletteEntry> buildPalette(std::vector<WeightedColor> colors, std::size_t maxColors,
                                       std::size_t maxWorkers, const ChannelWeights& weights) {
    colors.erase(std::remove_if(colors.begin(), colors.end(),
                                [](const WeightedColor& c) { return !(c.weight > 0); }),
                 colors.end());
    weigh(colors, weights);
    std::vector<WeightedColor> centres = splitByError(colors, maxColors, maxWorkers);
    if (centres.size() == maxColors) {
        if (weights.luma != 1) {
            stretchLuma(colors, weights.luma);
            stretchLuma(centres, weights.luma);
            refineKMeans(colors, centres, maxWorkers);
            stretchLuma(colors, 1 / weights.luma);
            stretchLuma(centres, 1 / weights.luma);
        }
        if (weights.importance > 0) {
            refineKMeans(weighedByError(colors, centres, weights.importance, maxWorkers), centres,
                         maxWorkers);
        } else {
            refineKMeans(colors, centres, maxWorkers);
        }
        weigh(centres, inverse(weights));
    } else {
        // Fewer groups than the budget: the distinct colours fit, or two
        // colours a level apart, scaled, fell into one bucket of the split.
        // Unweighed, splitting gives every distinct colour a group of its
        // own, which k-means would keep where it is.
        weigh(colors, inverse(weights));
        centres = splitByError(colors, maxColors, maxWorkers);
    }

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
