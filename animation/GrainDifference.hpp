#pragma once

#include <cstdint>

#include "Canvas.hpp"

namespace animation {

// The median squared RGB difference between horizontally neighbouring
// opaque pixels of the canvas; 0 when it has no such pair. Grain and sensor
// noise differ in almost every pair of neighbours, edges and textures only
// in some, so the median measures the grain alone: about twice the
// squared error the grain itself puts in every pixel, and near 0 for drawn
// or smooth content whatever its edges.
std::uint32_t grainDifference(const Canvas& canvas);

}  // namespace animation
