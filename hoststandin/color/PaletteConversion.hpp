#pragma once

#include "HostBitmap.hpp"

namespace host {

enum class PaletteTarget {
    // Up to 256 colours of the image.
    Colors,
    // Entry 0 holds kReservedTransparentColor and no pixel; up to 255 image
    // colours follow. Being first, entry 0 wins every tie, so the nearest
    // palette index of the reserved colour is 0 even when the image has
    // that colour too.
    ColorsWithTransparentSlot,
};

// An 8-bit palette copy of the bitmap with at most maxColors entries
// (clamped to 2..256), the reserved entry of ColorsWithTransparentSlot
// included. Images with few enough colours keep them exactly; others are
// quantised (see buildPalette) on their exact colours with their counts, or
// for photos too large for that on the exact colours of a sample of rows,
// and mapped with or without error diffusion. Empty when the source is.
HostBitmap convertToPalette(const HostBitmap& source, PaletteTarget target, bool dither,
                            int maxColors = kMaxReductionColors);

}  // namespace host
