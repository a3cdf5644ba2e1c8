/*
 * Counts two steps per frame, so 10 frames end at 20 of 20, and turns a stop request into an
 * exception.
 */
#include "FrameProgress.hpp"

#include "OptimizationStopped.hpp"

namespace animation {

namespace {

// The survey, then the mapping and cutting.
constexpr std::size_t kPasses = 2;

}  // namespace

FrameProgress::FrameProgress(const OptimizerMonitor& monitor, std::size_t frameCount)
    : monitor_(monitor), total_(kPasses * frameCount) {
    stopWhenAsked();
}

void FrameProgress::frameDone() {
    ++done_;
    if (monitor_.progress) monitor_.progress(done_, total_);
    stopWhenAsked();
}

void FrameProgress::stopWhenAsked() const {
    // A monitor without a stopRequested callback lets the work run to its end.
    if (monitor_.stopRequested && monitor_.stopRequested()) throw OptimizationStopped();
}

}  // namespace animation
