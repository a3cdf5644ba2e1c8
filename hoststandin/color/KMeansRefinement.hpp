#pragma once

#include <vector>

#include "ColorHistogram.hpp"
#include "Geometry.hpp"

namespace host {

// Lloyd's k-means on the histogram: every occupied bin, weighted by its
// pixel count and placed at its mean colour, goes to its nearest entry, and
// each entry moves to the mean of what it got. A few passes lower the
// squared error of a box-splitting palette noticeably.
void refinePaletteKMeans(const ColorHistogram& histogram, std::vector<PaletteEntry>& palette,
                         int passes);

}  // namespace host
