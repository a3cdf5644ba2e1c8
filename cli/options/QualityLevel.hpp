#pragma once

namespace cli {

// --quality Q, 1 to 100 as gifski's users type it: one knob over the colour
// budget, the optimiser's lossy step and dithering. --colors, --lossy and
// --no-dither, when given, override their part.
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;
constexpr int kDefaultQuality = 90;

struct QualityLevel {
    // Colour-table entries a frame may use, transparency included.
    int colors;
    // How far, in multiples of the colour reduction's mean error, changed
    // pixels of reduced frames may stray for longer LZW strings.
    double lzwErrorFactor;
    bool dither;
};

// From 100 down: the lossy step grows by a tenth of a unit a point (none at
// 100, 10 at 0); below 60 every ten points halve the colours (128 at 50 to
// 59, down to 4 below 10); below 20 dithering stops, whose noise costs more
// bytes than so few colours are worth.
constexpr QualityLevel qualityLevel(int quality) {
    constexpr int kFullColorsFrom = 60;
    constexpr int kMaxColors = 256;
    constexpr int kDitherFrom = 20;
    constexpr double kLossyPerPoint = 0.1;
    const int halvings = quality >= kFullColorsFrom ? 0 : (kFullColorsFrom + 9 - quality) / 10;
    return QualityLevel{kMaxColors >> halvings, kLossyPerPoint * (kMaxQuality - quality),
                        quality >= kDitherFrom};
}

}  // namespace cli
