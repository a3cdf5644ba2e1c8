#include "AreaPixels.hpp"

namespace animation {

Rect differingArea(const AreaPixels& before, const Canvas& after) {
    const Rect& area = before.area();
    Rect differing;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* old = before.row(y);
        const Pixel* now = after.row(y) + area.left;
        std::int32_t first = 0;
        while (first < area.width() && old[first] == now[first]) ++first;
        if (first == area.width()) continue;
        std::int32_t last = area.width() - 1;
        while (old[last] == now[last]) --last;
        differing = differing.unitedWith(Rect{area.left + first, y, area.left + last + 1, y + 1});
    }
    return differing;
}

}  // namespace animation
