#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AnimationOptimizer.hpp"
#include "ClipSelection.hpp"
#include "FrameRate.hpp"
#include "GifFilterContract.hpp"
#include "Outcome.hpp"
#include "QualityLevel.hpp"
#include "ResizeRequest.hpp"

namespace cli {

constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 28;
constexpr std::int32_t kDefaultDelay = 10;
static_assert(qualityLevel(kDefaultQuality).lzwErrorFactor == animation::kDefaultLzwErrorFactor &&
                  qualityLevel(kDefaultQuality).keptColorMargin ==
                      animation::kDefaultKeptColorMargin &&
                  !qualityLevel(kDefaultQuality).finestColors &&
                  qualityLevel(kDefaultQuality).ownColorsShare == animation::kDefaultOwnColorsShare,
              "the default quality is the optimiser's default");

// What the options say about the graphics to export. Unset values leave the
// input's own (or the default) in place.
struct ExportSettings {
    std::optional<bool> interlaced;
    std::optional<std::int32_t> delay;
    // Times played, as the host counts them: 0 forever, 1 once.
    std::optional<std::uint16_t> loopCount;
    std::optional<std::int32_t> disposal;
    std::optional<std::int32_t> dotsPerInch;
    // --quality; the three values below follow it unless their own options
    // are given.
    int quality = kDefaultQuality;
    bool dither = qualityLevel(kDefaultQuality).dither;
    int maxColors = qualityLevel(kDefaultQuality).colors;
    // How far the optimiser's LZW-friendly colours may stray (--lossy).
    double lzwErrorFactor = qualityLevel(kDefaultQuality).lzwErrorFactor;
    // How far the colour on screen may stay from a changed pixel's source.
    int keptColorMargin = qualityLevel(kDefaultQuality).keptColorMargin;
    // Whether colours are chosen for brightness first and fitted to a
    // frame's exact colours, and the share of the screen a frame's changes
    // must cover to get colours of its own.
    bool finestColors = qualityLevel(kDefaultQuality).finestColors;
    double ownColorsShare = qualityLevel(kDefaultQuality).ownColorsShare;
    // An explicit --lossy: frames that fit in the colour budget give up
    // exactness too.
    bool lossyOnExactFrames = false;
    // Frames of a lossy video codec may take fewer colours than the budget
    // where that costs them little: unless --colors says how many, or
    // --quality 96 and up asks for the finest colours.
    bool fitColorsToSource = true;
    ResizeRequest resize;
    std::uint64_t maxPixels = kDefaultMaxPixels;
    // Animation optimisation: on unless --no-optimize; --fps spreads the
    // delays to track a frame rate.
    bool optimize = true;
    // For a video clip, --fps resamples its timeline instead; --start,
    // --duration and --to take a part of it.
    std::optional<animation::FrameRate> frameRate;
    ClipSelection clip;
};

struct CommandLine {
    // The command's flag ("--animate", "--batch", "--demo", ...); empty for a
    // plain export of one input.
    std::string command;
    std::vector<std::string> operands;
    std::optional<std::string> output;
    unsigned jobs = 0;
    bool quiet = false;
    // Replace output files the user could not write.
    bool force = false;
    std::optional<std::string> modulePath;
    ExportSettings settings;
};

// Null when --help was asked for.
Outcome<std::optional<CommandLine>> parseCommandLine(int argc, char** argv);

}  // namespace cli
