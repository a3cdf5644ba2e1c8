#pragma once

#include <cstddef>
#include <vector>

#include "Geometry.hpp"
#include "ParallelTasks.hpp"
#include "WeightedColor.hpp"

namespace host {

// A palette of at most maxColors entries for the weighted colours, chosen to
// keep the weighted squared error small (blue differences counting 0.875 of
// red and green ones): the set is split box by box, always
// the box with the largest error and at the cut that removes the most of it,
// then refined by k-means until the error stops falling. When there are no
// more distinct colours than maxColors, the palette is those colours
// (rounded), so integer colours come out exactly. Entries are distinct. The
// result depends only on the input, not on the number of threads. Colours of zero weight are
// ignored; an empty set gives an empty palette.
//
// For whole-animation palettes, pass the colours of every frame (or their
// histogram cells' mean colours with their pixel counts).
std::vector<PaletteEntry> buildPalette(std::vector<WeightedColor> colors, std::size_t maxColors,
                                       std::size_t maxWorkers = kConversionWorkers);

}  // namespace host
