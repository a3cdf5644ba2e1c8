/*
 * Checks two host bitmaps for equality, the cheap properties first and the pixel rows last.
 */
#include "IdenticalBitmaps.hpp"

#include <algorithm>
#include <cstdint>

bool identicalBitmaps(const host::HostBitmap& one, const host::HostBitmap& other) {
    // An empty bitmap matches only another empty one; past this line both hold pixels.
    if (one.isEmpty() || other.isEmpty()) return one.isEmpty() == other.isEmpty();
    if (one.sizePixels().width != other.sizePixels().width ||
        one.sizePixels().height != other.sizePixels().height ||
        one.pixelFormat() != other.pixelFormat() || one.palette() != other.palette() ||
        one.ditherOnReduction() != other.ditherOnReduction() ||
        one.maxColorsOnReduction() != other.maxColorsOnReduction() ||
        one.stride() != other.stride()) {
        return false;
    }
    for (std::int32_t y = 0; y < one.sizePixels().height; ++y) {
        // The strides are equal by now, so one length fits both rows.
        if (!std::equal(one.row(y), one.row(y) + one.stride(), other.row(y))) return false;
    }
    return true;
}
