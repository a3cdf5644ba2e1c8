#pragma once

#include <cstddef>
#include <vector>

#include "WeightedColor.hpp"

namespace host {

// The colours, each counted (1 + d² / scale) times as much, where d² is its
// squared distance to the nearest of the centres (channels as given, in
// levels). Colours the centres serve worst pull the next k-means towards
// them: a small cluster of a distinct colour (a flower's petals in a large
// photograph) keeps an entry instead of being outvoted by the many pixels
// of a smooth background. The lookups run on up to maxWorkers threads; the
// result does not depend on their number.
std::vector<WeightedColor> weighedByError(const std::vector<WeightedColor>& colors,
                                          const std::vector<WeightedColor>& centres, float scale,
                                          std::size_t maxWorkers);

}  // namespace host
