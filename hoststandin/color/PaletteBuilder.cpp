#include "PaletteBuilder.hpp"

#include <algorithm>
#include <cmath>

#include "ErrorSplitting.hpp"
#include "KMeansRefinement.hpp"

namespace host {

namespace {

// The palette is chosen with blue differences counting less than red and
// green ones, as the eye (and SSIMULACRA and butteraugli with it) sees
// them: entries move from blues to where red and green vary. On real
// photographs this lowered SSIMULACRA and butteraugli by a few per cent at
// a few hundredths of a dB of PSNR; more weight off blue cost smooth
// gradients and the smoothest photographs their PSNR.
constexpr float kBlueWeight = 0.875f;

void weighBlue(std::vector<WeightedColor>& colors, float factor) {
    for (WeightedColor& c : colors) c.blue *= factor;
}

std::uint8_t toChannel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<PaletteEntry> buildPalette(std::vector<WeightedColor> colors, std::size_t maxColors,
                                       std::size_t maxWorkers) {
    colors.erase(std::remove_if(colors.begin(), colors.end(),
                                [](const WeightedColor& c) { return !(c.weight > 0); }),
                 colors.end());
    weighBlue(colors, kBlueWeight);
    std::vector<WeightedColor> centres = splitByError(colors, maxColors, maxWorkers);
    if (centres.size() == maxColors) {
        refineKMeans(colors, centres, maxWorkers);
        weighBlue(centres, 1 / kBlueWeight);
    } else {
        // Fewer groups than the budget: the distinct colours fit, or two
        // blues a level apart, scaled, fell into one bucket of the split.
        // Unweighed, splitting gives every distinct colour a group of its
        // own, which k-means would keep where it is.
        weighBlue(colors, 1 / kBlueWeight);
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
