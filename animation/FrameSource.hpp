#pragma once

#include <cstddef>

#include "InputFrame.hpp"

namespace animation {

// The frames of an animation, handed out one at a time and as often as the
// optimiser goes over them, so that they need not all be held at once: a
// clip may decode them again for each look. A source starts at its first
// frame.
class FrameSource {
public:
    FrameSource() = default;
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;
    virtual ~FrameSource() = default;

    // The frames every pass gives, known before the first.
    virtual std::size_t frameCount() const = 0;
    // The next frame of this pass, valid until the next call or rewind();
    // asked at most frameCount() times a pass. May throw to end the
    // optimisation (a clip that cannot be read again).
    virtual const InputFrame& next() = 0;
    // Starts a new pass from the first frame.
    virtual void rewind() = 0;
};

}  // namespace animation
