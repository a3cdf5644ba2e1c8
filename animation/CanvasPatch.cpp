/*
 * Copies a rectangle out of a canvas, writes it back or compares it, row by row because a patch
 * packs its rows at its own width while the canvas strides by the screen's.
 */
#include "CanvasPatch.hpp"

#include <algorithm>
#include <cstring>

namespace animation {

CanvasPatch copyArea(const Canvas& canvas, const Rect& area) {
    CanvasPatch patch;
    // An empty area yields a patch whose area is all zeros, which paste() skips and showsPatch()
    // reports as shown.
    if (area.isEmpty()) return patch;
    patch.area = area;
    const std::size_t width = std::size_t(area.width());
    // Rows are appended rather than written over zeros: each pixel is
    // written once.
    patch.pixels.reserve(width * std::size_t(area.height()));
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* from = canvas.row(y) + area.left;
        patch.pixels.insert(patch.pixels.end(), from, from + width);
    }
    return patch;
}

void paste(const CanvasPatch& patch, Canvas& canvas) {
    if (patch.area.isEmpty()) return;
    const std::size_t width = std::size_t(patch.area.width());
    for (std::int32_t y = patch.area.top; y < patch.area.bottom; ++y) {
        std::copy(patch.row(y), patch.row(y) + width, canvas.row(y) + patch.area.left);
    }
}

bool showsPatch(const Canvas& canvas, const CanvasPatch& patch) {
    const std::size_t bytes = std::size_t(patch.area.width()) * sizeof(Pixel);
    for (std::int32_t y = patch.area.top; y < patch.area.bottom; ++y) {
        // Comparing bytes equals comparing pixels, since a Pixel is a plain 32-bit word.
        if (std::memcmp(patch.row(y), canvas.row(y) + patch.area.left, bytes) != 0) return false;
    }
    return true;
}

}  // namespace animation
