#pragma once

#include "MaskedBitmap.hpp"

namespace cli {

// Paints every pixel under the mask with an opaque colour the bitmap already
// uses, so that the colours hidden behind transparency take no palette
// entries when the bitmap is reduced to 255 colours and the transparency slot.
// RGB bitmaps with 1-bit masks only; anything else comes back unchanged.
host::MaskedBitmap recolorHiddenPixels(const host::MaskedBitmap& image);

}  // namespace cli
