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
    // How much further (squared) than its reduced colour the colour already
    // on screen may be from a changed pixel's source where keeping it
    // lengthens LZW strings.
    int keptColorMargin;
    bool dither;
    // Whether reduced frames' colours are chosen with green, which carries
    // most of the brightness, counting most, and a frame's own colours are
    // fitted to its exact colours rather than histogram cells; a reduced
    // picture that unchanged frames hold for half a second is drawn again
    // by the first of them with colours fitted to what it shows furthest
    // from its source.
    bool finestColors;
    // The share of the screen a later frame's changes must cover to get
    // colours of its own.
    double ownColorsShare;
};

// From 100 down: the lossy step grows by a fifth of a unit a point to 2 at
// 90, then by 0.09 (10 at 1); the colour already on screen
// may stay 17 (squared) further from the source a point, up to 300 (about
// 10 levels a channel) from 83 down; below 60 every ten points halve the
// colours (128 at 50 to 59, down to 4 below 10). Frames are dithered from
// 20 to 95: above, the error left is too small for banding to show and
// dither noise only blurs fine texture such as grain; below, its noise
// costs more bytes than so few colours are worth. From 96 up, with no
// dithering, colours are chosen for brightness first, fitted to a frame's
// exact colours, and every frame that changes a twentieth of the screen
// gets colours of its own: what changes little (cells of the game of life)
// then keeps its colours closer, for about 1 % more bytes.
constexpr QualityLevel qualityLevel(int quality) {
    constexpr int kFullColorsFrom = 60;
    constexpr int kMaxColors = 256;
    constexpr int kDitherFrom = 20;
    constexpr int kDitherUpTo = 95;
    constexpr int kSteepLossyFrom = 90;
    constexpr double kSteepLossyPerPoint = 0.2;
    constexpr double kLossyPerPoint = 0.09;
    constexpr double kMaxLossy = 10;
    constexpr int kMarginPerPoint = 17;
    constexpr int kMaxMargin = 300;
    constexpr int kFinestFrom = kDitherUpTo + 1;
    constexpr double kFinestOwnColorsShare = 0.05;
    constexpr double kOwnColorsShare = 0.25;
    const int halvings = quality >= kFullColorsFrom ? 0 : (kFullColorsFrom + 9 - quality) / 10;
    const double lossy = quality >= kSteepLossyFrom
                             ? kSteepLossyPerPoint * (kMaxQuality - quality)
                             : kSteepLossyPerPoint * (kMaxQuality - kSteepLossyFrom) +
                                   kLossyPerPoint * (kSteepLossyFrom - quality);
    const int margin = kMarginPerPoint * (kMaxQuality - quality);
    return QualityLevel{kMaxColors >> halvings,
                        lossy < kMaxLossy ? lossy : kMaxLossy,
                        margin < kMaxMargin ? margin : kMaxMargin,
                        quality >= kDitherFrom && quality <= kDitherUpTo,
                        quality >= kFinestFrom,
                        quality >= kFinestFrom ? kFinestOwnColorsShare : kOwnColorsShare};
}

}  // namespace cli
