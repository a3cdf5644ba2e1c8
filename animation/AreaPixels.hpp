#pragma once

#include <cstddef>

#include "Canvas.hpp"
#include "CanvasPatch.hpp"

namespace animation {

// Read access, in screen coordinates, to the pixels of a rectangle, whether
// they belong to a whole canvas or to a patch of one.
class AreaPixels {
public:
    // The canvas's pixels inside the area (on the canvas).
    AreaPixels(const Canvas& canvas, const Rect& area)
        : area_(area),
          first_(canvas.row(area.top) + area.left),
          stride_(std::size_t(canvas.size.width)) {}
    // A whole canvas.
    explicit AreaPixels(const Canvas& canvas) : AreaPixels(canvas, canvas.bounds()) {}
    // A patch's pixels, over its own area.
    explicit AreaPixels(const CanvasPatch& patch)
        : area_(patch.area),
          first_(patch.pixels.data()),
          stride_(std::size_t(patch.area.width())) {}

    const Rect& area() const { return area_; }
    // The row's pixel at column area().left.
    const Pixel* row(std::int32_t y) const { return first_ + std::size_t(y - area_.top) * stride_; }
    Pixel at(std::int32_t x, std::int32_t y) const { return row(y)[x - area_.left]; }

private:
    Rect area_;
    const Pixel* first_;
    std::size_t stride_;
};

// The bounding box of the pixels of the area where the canvas differs from
// before; empty when it shows the same.
Rect differingArea(const AreaPixels& before, const Canvas& after);

}  // namespace animation
