/*
 * Clears part of a canvas and finds the box around the differences of two canvases, both row by
 * row on raw pixel pointers.
 */
#include "Canvas.hpp"

namespace animation {

void Canvas::clear(const Rect& area) {
    const std::int32_t left = std::max(0, area.left);
    const std::int32_t right = std::min(size.width, area.right);
    if (left >= right) return;
    for (std::int32_t y = std::max(0, area.top); y < std::min(size.height, area.bottom); ++y) {
        std::fill(row(y) + left, row(y) + right, kTransparentPixel);
    }
}

Rect differingArea(const Canvas& before, const Canvas& after) {
    Rect area;
    for (std::int32_t y = 0; y < after.size.height; ++y) {
        const Pixel* old = before.row(y);
        const Pixel* now = after.row(y);
        std::int32_t first = 0;
        while (first < after.size.width && old[first] == now[first]) ++first;
        if (first == after.size.width) continue;
        // The row is known to differ at first, so this scan from the right stops there at the
        // latest and needs no bound. Differences at columns 3 and 7 give left 3 and right 8.
        std::int32_t last = after.size.width - 1;
        while (old[last] == now[last]) --last;
        area = area.unitedWith(Rect{first, y, last + 1, y + 1});
    }
    return area;
}

}  // namespace animation
