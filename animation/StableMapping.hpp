#pragma once

#include <cstddef>
#include <vector>

#include "AreaPixels.hpp"
#include "Canvas.hpp"
#include "Geometry.hpp"
#include "NearestColorSearch.hpp"

namespace animation {

// Whether a pixel may keep the colour already on screen: its source did not
// change, or the colour shown is hardly further from the new source than
// nearest, the palette's entry nearest to it. Comparing with what the
// palette offers now, not with the last source, keeps a slow drift from
// piling up.
bool keepsShownColor(Pixel source, Pixel previousSource, Pixel previousShown, Pixel nearest);

// Maps the source pixels of an area onto the search's palette (at most 255
// entries) into the same area of shown, which holds the screen shown
// before them when previousSource (the source before, over the same area)
// is given; without it, nothing shown before counts.
// Transparent pixels stay transparent; pixels that keep their shown colour
// do; every other pixel gets its nearest entry, with Floyd-Steinberg error
// diffusion among those pixels only when dither is set, so static areas
// never shimmer. Bands of rows are mapped on up to maxWorkers threads, each
// from zero error, so the result does not depend on the thread count; with
// more than one worker the search must be listed in full beforehand, since
// the workers share it. Pixels outside the area are left alone.
void mapFrameStably(const AreaPixels& source, const AreaPixels* previousSource,
                    host::NearestColorSearch& search, bool dither, std::size_t maxWorkers,
                    Canvas& shown);

}  // namespace animation
