#pragma once

#include "HostAnimation.hpp"

namespace animation {

// Takes the optimiser's frames for the filter in order, each as soon as it
// is final, so that they need not all be held at once. Called on one
// thread, not necessarily the optimiser's caller's; may throw to end the
// optimisation.
class FrameSink {
public:
    FrameSink() = default;
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;
    virtual ~FrameSink() = default;

    virtual void add(host::AnimationFrame frame) = 0;
};

}  // namespace animation
