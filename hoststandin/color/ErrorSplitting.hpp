#pragma once

#include <cstddef>
#include <vector>

#include "ParallelTasks.hpp"
#include "WeightedColor.hpp"

namespace host {

// A first palette for k-means: the colours are split into at most maxColors
// groups, each time cutting the group with the largest weighted squared
// error along the channel and at the value that lowers it most. Returns the
// weighted mean of every group. Reorders the colours. While the groups are
// large, the cuts of several of the largest are sought at once on up to
// maxWorkers threads; the result does not depend on how many.
std::vector<WeightedColor> splitByError(std::vector<WeightedColor>& colors, std::size_t maxColors,
                                        std::size_t maxWorkers = kConversionWorkers);

}  // namespace host
