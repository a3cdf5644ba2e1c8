#pragma once

#include <cstddef>
#include <vector>

#include "ParallelTasks.hpp"
#include "WeightedColor.hpp"

namespace host {

// Lloyd's k-means on weighted colours: every colour goes to its nearest
// centre and each centre moves to the weighted mean of what it got, pass
// after pass until the weighted squared error falls by less than a small
// fraction or a pass limit is reached. A centre that wins nothing moves to
// the colour with the largest error, which splits the worst-served group.
// The centres' weights become the weight they won.
// The assignment runs on up to maxWorkers threads.
void refineKMeans(const std::vector<WeightedColor>& colors, std::vector<WeightedColor>& centres,
                  std::size_t maxWorkers = kConversionWorkers);

}  // namespace host
