#pragma once

#include <stdexcept>

namespace animation {

// Thrown by optimizeAnimation when its monitor asked it to stop, after both
// of its threads have finished.
class OptimizationStopped : public std::runtime_error {
public:
    OptimizationStopped() : std::runtime_error("the animation optimisation was stopped") {}
};

}  // namespace animation
