#pragma once

#include <cstddef>
#include <optional>

#include "AreaPixels.hpp"
#include "MaskedBitmap.hpp"

namespace animation {

// The bitmap for one area of the screen (target's) that turns what is shown
// before it (base, over the same area; null when it is all transparent) into
// what must be shown after it (target). Inside the area,
// pixels whose colour stays the same are either drawn again or left
// transparent (the mask), whichever makes the smaller frame, its colour
// table counted as the filter lays it out (compact or not); pixels that must be
// transparent after it must be transparent before it already. Pixels hidden
// by the mask take a colour the bitmap already uses, so they cost no
// palette entry. The bitmap needs at most maxEntries colour-table entries,
// transparency included; drawn again without a mask, all of them may be
// colours. Nothing when the pixels that change need more. With
// withTransparency the bitmap always has a mask, set or not, so that the
// filter gives the frame a transparency index.
std::optional<host::MaskedBitmap> buildFramePatch(const AreaPixels* base, const AreaPixels& target,
                                                  std::size_t maxEntries,
                                                  bool compactTables = false,
                                                  bool withTransparency = false);

}  // namespace animation
