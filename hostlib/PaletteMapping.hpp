#pragma once

#include "host/HostBitmap.hpp"
#include "hostlib/NearestColorSearch.hpp"
#include "hostlib/RgbRowSource.hpp"

namespace host {

// Writes into the 8-bit target, row by row, the index of the palette entry
// the search picks for each source pixel. With dithering, Floyd-Steinberg
// error diffusion in serpentine order carries each pixel's error to its
// unvisited neighbours (seven eighths of it); two rows of error terms are
// all it keeps.
void mapToPalette(RgbRowSource& source, NearestColorSearch& search, bool dither,
                  HostBitmap& target);

}  // namespace host
