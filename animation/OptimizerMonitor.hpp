#pragma once

#include <cstddef>
#include <functional>

namespace animation {

// How the caller of optimizeAnimation follows it and stops it. Both are
// called on the caller's thread, between frames; either may be empty.
struct OptimizerMonitor {
    // The frames done of the total: every frame counts once when it is
    // surveyed and once when it is mapped, so that the count rises through
    // both passes and ends at the total.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Asked before the first frame and after every frame; true ends the
    // optimisation with OptimizationStopped.
    std::function<bool()> stopRequested;
};

}  // namespace animation
