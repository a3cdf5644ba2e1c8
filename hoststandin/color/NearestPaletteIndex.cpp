/*
 * Scans the palette linearly for one colour, with no setup and no state kept between calls, so the
 * cost grows with the palette's size.
 */
#include "NearestPaletteIndex.hpp"

#include <algorithm>
#include <limits>

namespace host {

std::uint8_t nearestPaletteIndex(const std::vector<PaletteEntry>& palette, ColorWord color) {
    const int red = redOf(color);
    const int green = greenOf(color);
    const int blue = blueOf(color);
    // Entries past index 255 are passed over, since the result must fit in one byte: of 300
    // entries, the last 44 are never compared.
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    int bestDistance = std::numeric_limits<int>::max();
    std::size_t best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int dr = palette[i].red - red;
        const int dg = palette[i].green - green;
        const int db = palette[i].blue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so that of two equally distant entries the earlier one stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace host
