#pragma once

#include <cstddef>
#include <vector>

#include "ColorHistogram.hpp"
#include "Geometry.hpp"

namespace host {

// Xiaolin Wu's colour quantiser: splits the histogram's colour cube into at
// most maxColors boxes, each cut chosen to minimise the summed squared error,
// and returns the mean colour of every box.
std::vector<PaletteEntry> wuPalette(const ColorHistogram& histogram, std::size_t maxColors);

}  // namespace host
