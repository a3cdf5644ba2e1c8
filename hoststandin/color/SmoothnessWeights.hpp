#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "HostBitmap.hpp"
#include "WeightedColor.hpp"

namespace host {

// The exact colours of every rowStep-th row, each pixel counted by how
// smooth the picture is around it instead of once: banding shows on smooth
// areas (skies, blurred backgrounds), while grain and texture hide an entry
// a little off, so the palette's entries go where they are seen. A pixel
// counts from 5 (texture) to 16 (smooth); one on an edge, which bends one
// way only, counts as if it bent half as much, since edges show their
// colours plainly. Nothing when there are too many colours to count, or
// once abandoned is set.
std::optional<std::vector<WeightedColor>> smoothnessWeightedColors(
    const HostBitmap& source, std::int32_t rowStep, const std::atomic<bool>* abandoned = nullptr);

}  // namespace host
