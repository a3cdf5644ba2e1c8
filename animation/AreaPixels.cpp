#include "AreaPixels.hpp"

#include <algorithm>
#include <vector>

#include "ParallelTasks.hpp"

namespace animation {

namespace {

// Rows one task of a comparison takes.
constexpr std::int32_t kComparedRows = 64;

}  // namespace

Rect differingArea(const AreaPixels& before, const Canvas& after) {
    const Rect& area = before.area();
    if (area.isEmpty()) return Rect{};
    // Bands of rows are compared side by side; the bounds of their
    // differences unite to the same rectangle in any order.
    const std::size_t bandCount = std::size_t((area.height() + kComparedRows - 1) / kComparedRows);
    const host::ParallelTasks bands(bandCount, host::kConversionWorkers);
    std::vector<Rect> differing(bandCount);
    bands.run([&](std::size_t band, std::size_t) {
        const std::int32_t top = area.top + std::int32_t(band) * kComparedRows;
        Rect bandDiffering;
        for (std::int32_t y = top; y < std::min(area.bottom, top + kComparedRows); ++y) {
            const Pixel* old = before.row(y);
            const Pixel* now = after.row(y) + area.left;
            std::int32_t first = 0;
            while (first < area.width() && old[first] == now[first]) ++first;
            if (first == area.width()) continue;
            std::int32_t last = area.width() - 1;
            while (old[last] == now[last]) --last;
            bandDiffering =
                bandDiffering.unitedWith(Rect{area.left + first, y, area.left + last + 1, y + 1});
        }
        differing[band] = bandDiffering;
    });
    Rect united;
    for (const Rect& part : differing) united = united.unitedWith(part);
    return united;
}

}  // namespace animation
