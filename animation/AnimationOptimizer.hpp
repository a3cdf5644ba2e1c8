#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AnimationPalette.hpp"
#include "FrameSink.hpp"
#include "FrameSource.hpp"
#include "HostAnimation.hpp"
#include "InputFrame.hpp"
#include "NearestColorSearch.hpp"
#include "OptimizerMonitor.hpp"
#include "ParallelTasks.hpp"

namespace animation {

// A reduced frame's changed pixels may take colours as far (squared) from
// their source as the colour reduction leaves them on average.
constexpr double kDefaultLzwErrorFactor = 2;
// The colour already on screen may stand for a changed pixel of a reduced
// frame, where that makes LZW strings run on, when it is at most this much
// (squared, about 7 levels a channel) further from the source than the
// pixel's reduced colour.
constexpr int kDefaultKeptColorMargin = 170;
// A frame after the first whose changes cover this share of the screen (a
// scene cut, a fade, a pan) gets colours of its own.
constexpr double kDefaultOwnColorsShare = 0.25;
// Frames decoded from a lossy codec may take as few colours as leave four
// times a full palette's error (6 dB of it): the codec's own error, and the
// grain it passes on, are there in every pixel anyway, and each halving of
// the colours shortens every LZW code.
constexpr double kLossySourceColorErrorRatio = 4;

struct OptimizerSettings {
    // Floyd-Steinberg dithering where colours must be reduced.
    bool dither = true;
    // Threads a frame's colour mapping may use.
    std::size_t maxWorkers = host::kConversionWorkers;
    // The colour-table entries every frame keeps within, the transparency
    // entry counted (2 to 256): screens of more than maxColors - 1 colours
    // are reduced to that many. With 2, an animation that never shows
    // transparency is drawn without it, two colours a frame; one that does
    // shows one colour a frame beside transparency.
    std::size_t maxColors = kMaxFrameEntries;
    // How far, in multiples of the frame's mean squared colour error, a
    // changed pixel of a reduced frame may stray from its source so that
    // LZW strings run on (at most about 10 levels a channel; a pixel may
    // always keep its reduced colour); 0 keeps every reduced colour.
    double lzwErrorFactor = kDefaultLzwErrorFactor;
    // How much further (squared) than its reduced colour the colour already
    // on screen may be from a changed pixel's source where the LZW-friendly
    // step lets it stay; used only with an lzwErrorFactor above 0.
    int keptColorMargin = kDefaultKeptColorMargin;
    // How much each channel's differences count where reduced frames'
    // colours are chosen.
    host::ChannelWeights paletteWeights = host::kDefaultChannelWeights;
    // How much each channel's squared difference counts where a pixel takes
    // its nearest colour (in the animation's or a frame's colours).
    host::DistanceWeights mappingWeights;
    // The share of the screen a later frame's changes must cover for colours
    // fitted to them rather than the animation's shared ones: fewer bytes of
    // colour tables against less error where a frame changes little.
    double ownColorsShare = kDefaultOwnColorsShare;
    // Whether a frame's own colours are fitted to its exact colours, where
    // they are few enough, rather than to histogram cells: closer colours
    // for more time.
    bool exactOwnColors = false;
    // How many times the error of a full palette the animation's shared
    // colours may leave: they are then as few as keep within it (halving,
    // down to a quarter of the budget, or an eighth where the first reduced
    // screen's grain hides that eighth's error, then undithered), and
    // frames with colours of their own take as many. 1 or less spends the
    // whole budget.
    double colorErrorRatio = 0;
    // Whether a reduced screen that a run of unchanged frames holds on (see
    // heldScreens) is drawn again by the first of them, with colours fitted
    // to the pixels shown furthest from their source: the held picture then
    // shows the colours of two palettes, for the bytes of the pixels redrawn.
    bool refineHeldScreens = false;
    // Whether a reduced frame with colours of its own also fits them to the
    // still pixels inside its area that the screen shows furthest from
    // their source (twice the mean error of those shown off it), and draws
    // those again where a colour of the frame halves their error at least:
    // what stays on screen comes closer frame by frame, for the bytes of the
    // pixels redrawn, and never moves away from its source.
    bool refineStillPixels = false;
    // The filter writes each frame's colour table sized to its palette and
    // starts its codes to match, rather than 256 entries and 9-bit codes:
    // the patches are chosen by what they cost in that layout.
    bool compactColorTables = false;
    // Frames that fit in maxColors - 1 colours give up exactness too, as if
    // their colours had been reduced as far as a photo's.
    bool lossyOnExactFrames = false;
    // Told the progress, and asked whether to stop, between frames.
    OptimizerMonitor monitor;
};

// The frames to hand the filter so that a viewer shows exactly the input's
// composited frames (within the colour reduction, for frames of more
// colours than the budget leaves besides transparency): the first frame whole, every later one
// cropped to what changes, unchanged pixels inside it left transparent where that is smaller,
// identical frames merged with their delays summed (split again past 65,535 hundredths), and
// "restore background" (with a transparency index, whether or not the frame hides any pixel) on a
// frame where pixels turn transparent after it. Frames of more colours
// share colours chosen for the animation as a whole (what changes weighs more than a static
// background) unless a frame changes a large part of the screen, which gets colours of its own;
// pixels whose source does not change keep the colour already on screen, or take one much
// closer with settings.refineStillPixels. Every frame needs at
// most settings.maxColors table entries, so the filter keeps it as it is.
// The frames are read twice, once to choose the shared colours and once to
// map them, and each frame for the filter goes to the sink as soon as the
// next screen has decided it, so that neither side needs the whole
// animation in memory. Throws OptimizationStopped when settings.monitor
// asks to stop, and what the source or the sink throws.
void optimizeAnimation(FrameSource& frames, host::Size screen, const OptimizerSettings& settings,
                       FrameSink& sink);

// The same for frames held in memory, its frames collected into an
// animation.
host::HostAnimation optimizeAnimation(const std::vector<InputFrame>& frames, host::Size screen,
                                      std::uint16_t loopCount,
                                      const OptimizerSettings& settings = {});

}  // namespace animation
