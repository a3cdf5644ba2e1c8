#pragma once

#include <cstddef>
#include <optional>

#include "Canvas.hpp"
#include "MaskedBitmap.hpp"

namespace animation {

// The bitmap for one area of the screen that turns what is shown before it
// (base) into what must be shown after it (target). Inside the area,
// pixels whose colour stays the same are either drawn again or left
// transparent (the mask), whichever compresses smaller; pixels that must be
// transparent after it must be transparent before it already. Pixels hidden
// by the mask take a colour the bitmap already uses, so they cost no
// palette entry. The bitmap needs at most maxEntries colour-table entries,
// transparency included; nothing when the pixels that change need more.
// With withTransparency the bitmap always has a mask, set or not, so that
// the filter gives the frame a transparency index.
std::optional<host::MaskedBitmap> buildFramePatch(const Canvas& base, const Canvas& target,
                                                  const Rect& area, std::size_t maxEntries,
                                                  bool withTransparency = false);

}  // namespace animation
