#pragma once

#include <cstddef>

#include "OptimizerMonitor.hpp"

namespace animation {

// Counts the frames of the optimiser's passes for its monitor, and stops
// the work between frames when the monitor asks.
class FrameProgress {
public:
    // Throws OptimizationStopped when the monitor asks to stop already.
    FrameProgress(const OptimizerMonitor& monitor, std::size_t frameCount);

    // One more frame of a pass is done: reports it, then throws
    // OptimizationStopped when the monitor asks to stop.
    void frameDone();

private:
    void stopWhenAsked() const;

    const OptimizerMonitor& monitor_;
    std::size_t done_ = 0;
    std::size_t total_;
};

}  // namespace animation
