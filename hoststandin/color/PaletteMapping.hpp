#pragma once

#include <cstddef>
#include <vector>

#include "HostBitmap.hpp"
#include "ParallelTasks.hpp"

namespace host {

// Writes into the 8-bit target, row by row, the index of the palette entry
// nearest to each source pixel, choosing only among the entries from
// firstIndex on. With dithering, Floyd-Steinberg error diffusion in
// serpentine order carries each pixel's error to its unvisited neighbours:
// all of it in smooth areas, less where the image is busy, where the
// nearest entries already change from pixel to pixel (see DitherMap) or
// where error the palette cannot work off keeps arriving, none from flat
// runs whose colour the palette holds. Bands of rows are mapped on up to maxWorkers
// threads; the result does not depend on how many.
void mapToPalette(const HostBitmap& source, const std::vector<PaletteEntry>& palette,
                  std::size_t firstIndex, bool dither, HostBitmap& target,
                  std::size_t maxWorkers = kConversionWorkers);

}  // namespace host
