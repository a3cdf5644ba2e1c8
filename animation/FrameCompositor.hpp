#pragma once

#include "Canvas.hpp"
#include "InputFrame.hpp"

namespace animation {

// Turns input frames, one after another, into the full canvases a viewer
// shows: each frame's opaque pixels drawn at its position over what the
// frame before it left (its area cleared after "restore background", the
// screen as it was before it after "restore previous").
class FrameCompositor {
public:
    explicit FrameCompositor(host::Size screen);

    const Canvas& show(const InputFrame& frame);

private:
    void disposePrevious();
    void draw(const InputFrame& frame);

    Canvas canvas_;
    Canvas saved_;
    std::int32_t pendingDisposal_ = host::kDisposalNotSpecified;
    Rect pendingArea_;
};

}  // namespace animation
