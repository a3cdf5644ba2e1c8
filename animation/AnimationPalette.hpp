#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Canvas.hpp"
#include "ColorHistogram.hpp"
#include "Geometry.hpp"

namespace animation {

// The most colours a reduced frame uses: one of GIF's 256 entries stays
// free for transparency.
constexpr std::size_t kMaxFrameColors = 255;

// Adds the opaque pixels of the canvas that differ from the previous canvas
// (all of them without one) and returns how many were added.
std::uint64_t addChangedPixels(host::ColorHistogram& histogram, const Canvas& canvas,
                               const Canvas* previous);

// How many pixels of the canvas differ from the previous canvas (all of them
// without one).
std::uint64_t changedPixelCount(const Canvas& canvas, const Canvas* previous);

// Whether the canvas shows more opaque colours than a frame can hold.
bool needsColorReduction(const Canvas& canvas);

// At most maxColors colours for the pixels counted in the histogram. The
// one place the animation asks the quantiser for colours.
std::vector<host::PaletteEntry> choosePalette(const host::ColorHistogram& histogram,
                                              std::size_t maxColors);

// Mean squared RGB error of the histogram's cells, each cell's mean colour
// shown as its nearest palette entry and weighted by its pixels.
double paletteError(const host::ColorHistogram& histogram,
                    const std::vector<host::PaletteEntry>& palette);

}  // namespace animation
