#pragma once

#include <cstdint>
#include <optional>

#include "HostAnimation.hpp"
#include "Outcome.hpp"
#include "ResizeRequest.hpp"

namespace cli {

// Resamples every frame (its pixels, mask and position) so that the display
// area takes the requested size; a still picture is a one-frame animation.
// Filtering is in linear light, Mitchell-Netravali when shrinking and the
// cubic B-spline when enlarging: edges stay free of ringing, and transparent
// pixels lend no colour to their neighbours. Fails, without a subject, when
// the result would exceed the pixel budget.
std::optional<Failure> resampleAnimation(host::HostAnimation& animation,
                                         const ResizeRequest& request, std::uint64_t maxPixels);

}  // namespace cli
