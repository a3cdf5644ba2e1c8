#pragma once

#include "Canvas.hpp"
#include "CanvasPatch.hpp"
#include "InputFrame.hpp"

namespace animation {

// Turns input frames, one after another, into the full canvases a viewer
// shows: each frame's opaque pixels drawn at its position over what the
// frame before it left (its area cleared after "restore background", the
// screen as it was before it after "restore previous"). Each frame costs in
// proportion to the area it touches, not to the screen.
class FrameCompositor {
public:
    explicit FrameCompositor(host::Size screen);

    const Canvas& show(const InputFrame& frame);

    // A rectangle outside which the last show() changed no pixel: the whole
    // screen after the first.
    const Rect& changedArea() const { return changed_; }
    // The screen inside changedArea() before the last show(); empty after
    // the first.
    const CanvasPatch& before() const { return before_; }

private:
    void disposePrevious();
    void draw(const InputFrame& frame);

    Canvas canvas_;
    // The area of a frame to be restored, as it was before the frame.
    CanvasPatch saved_;
    CanvasPatch before_;
    Rect changed_;
    // Where frames have drawn since the screen was last cleared whole.
    Rect drawn_;
    bool first_ = true;
    std::int32_t pendingDisposal_ = host::kDisposalNotSpecified;
    Rect pendingArea_;
};

}  // namespace animation
