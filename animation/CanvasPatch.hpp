#pragma once

#include <cstddef>
#include <vector>

#include "Canvas.hpp"

namespace animation {

// The pixels of one rectangle of a canvas, row by row: what a frame changes,
// or what was there before it, kept without a canvas of the whole screen.
struct CanvasPatch {
    Rect area;
    std::vector<Pixel> pixels;

    // Screen coordinates, inside the area.
    Pixel at(std::int32_t x, std::int32_t y) const {
        return pixels[std::size_t(y - area.top) * std::size_t(area.width()) +
                      std::size_t(x - area.left)];
    }
    // The row's first pixel, at column area.left.
    const Pixel* row(std::int32_t y) const {
        return pixels.data() + std::size_t(y - area.top) * std::size_t(area.width());
    }
};

// The canvas's pixels inside the area, which must lie on the canvas.
CanvasPatch copyArea(const Canvas& canvas, const Rect& area);
// Writes the patch's pixels back at their place.
void paste(const CanvasPatch& patch, Canvas& canvas);
// Whether the canvas shows exactly the patch's pixels inside its area.
bool showsPatch(const Canvas& canvas, const CanvasPatch& patch);

}  // namespace animation
