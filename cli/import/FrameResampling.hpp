#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "HostAnimation.hpp"
#include "Outcome.hpp"
#include "ResizeRequest.hpp"

namespace cli {

// Resamples the animation so that the display area takes the requested
// size; a still picture is a one-frame animation. When a frame shows pixels
// of the frames before it (through its transparency, or where the frame
// before was disposed of), every frame is first composited to the whole
// screen a viewer shows (startsScene tells which frames stand alone over a
// transparent screen, as in animation::InputFrame), so that the pixels a
// frame leaves to the others are resampled with their neighbours on screen
// rather than as holes; the resampled screens then each start a scene, and
// each is restored to background after it when one of them shows
// transparency. Otherwise, where whole screens would exceed the pixel
// budget, and where the screen is larger than all the frames together, each
// frame (its pixels, mask and position) is resampled on its own. Filtering is in linear light,
// Mitchell-Netravali when shrinking and the cubic B-spline when enlarging:
// edges stay free of ringing, and transparent pixels lend no colour to their
// neighbours. Fails, without a subject, when the result would exceed the
// pixel budget.
std::optional<Failure> resampleAnimation(host::HostAnimation& animation,
                                         std::vector<bool>& startsScene,
                                         const ResizeRequest& request, std::uint64_t maxPixels);

}  // namespace cli
