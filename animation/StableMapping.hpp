#pragma once

#include <cstddef>
#include <vector>

#include "Canvas.hpp"
#include "Geometry.hpp"
#include "NearestColorSearch.hpp"

namespace animation {

// The screen before a frame: its source canvas and what was shown for it.
// Null pointers for the first frame.
struct PreviousFrame {
    const Canvas* source = nullptr;
    const Canvas* shown = nullptr;
};

// Whether a pixel may keep the colour already on screen: its source did not
// change, or changed so little that the colour shown is no further from it
// than before (or than a small floor). Comparing with the shown colour, not
// only with the last source, keeps a slow drift from piling up.
bool keepsShownColor(Pixel source, Pixel previousSource, Pixel previousShown);

// Maps the source canvas onto the search's palette (at most 255 entries)
// into shown.
// Transparent pixels stay transparent; pixels that keep their shown colour
// do; every other pixel gets its nearest entry, with Floyd-Steinberg error
// diffusion among those pixels only when dither is set, so static areas
// never shimmer. Bands of rows are mapped on up to maxWorkers threads, each
// from zero error, so the result does not depend on the thread count; with
// more than one worker the search must be listed in full beforehand, since
// the workers share it.
void mapFrameStably(const Canvas& source, const PreviousFrame& previous,
                    host::NearestColorSearch& search, bool dither, std::size_t maxWorkers,
                    Canvas& shown);

}  // namespace animation
