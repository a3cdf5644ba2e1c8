#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "AreaPixels.hpp"
#include "Canvas.hpp"
#include "ColorHistogram.hpp"
#include "Geometry.hpp"
#include "GifFilterContract.hpp"
#include "PaletteBuilder.hpp"
#include "ParallelTasks.hpp"
#include "WeightedColor.hpp"

namespace animation {

// GIF's largest colour table: the most entries a frame's budget can allow.
constexpr std::size_t kMaxFrameEntries = giflimits::kMaxColors;

// The most colours a frame within a budget of table entries shows: one
// entry stays free for transparency.
constexpr std::size_t frameColors(std::size_t entries) {
    return entries - 1;
}

// Adds the opaque pixels of the area that differ from the previous pixels of
// the same area (all of them without those) and returns how many were added.
std::uint64_t addChangedPixels(host::ColorHistogram& histogram, const AreaPixels& now,
                               const AreaPixels* previous);

// The distinct colours of the opaque pixels of the area that differ from the
// previous pixels of the same area (all of them without those), with their
// pixel counts; nothing when there are more than host::ExactColorCounts
// holds. Clustered on, they give a palette finer than histogram cells do,
// whose mean colours stand for up to 64 colours each.
std::optional<std::vector<host::WeightedColor>> changedColors(const AreaPixels& now,
                                                              const AreaPixels* previous);

// How many pixels of the area differ from the previous pixels of the same
// area (all of them without those).
std::uint64_t changedPixelCount(const AreaPixels& now, const AreaPixels* previous);

// Whether the canvas shows more than maxColors opaque colours.
bool needsColorReduction(const Canvas& canvas, std::size_t maxColors);

// At most maxColors colours for the pixels counted in the histogram, each
// channel's differences counting by weights. The one place the animation
// asks the quantiser for colours, which refines them on up to maxWorkers
// threads.
std::vector<host::PaletteEntry> choosePalette(
    const host::ColorHistogram& histogram, std::size_t maxColors,
    std::size_t maxWorkers = host::kConversionWorkers,
    const host::ChannelWeights& weights = host::kDefaultChannelWeights);
// The same for the histogram's occupied cells.
std::vector<host::PaletteEntry> choosePalette(
    std::vector<host::WeightedColor> cells, std::size_t maxColors,
    std::size_t maxWorkers = host::kConversionWorkers,
    const host::ChannelWeights& weights = host::kDefaultChannelWeights);

// A palette and the number of colours it was chosen for.
struct FittedPalette {
    std::vector<host::PaletteEntry> palette;
    std::size_t colors = 0;
    // Whether the source's grain hides the error of so few colours.
    bool underGrain = false;
};

// The fewest colours for the cells, halving from maxColors down to a
// quarter of it (and never below two), whose mean squared RGB error stays
// within errorRatio times what maxColors colours leave; maxColors with a
// ratio of 1 or less. Where the source's own error (a lossy codec's)
// already exceeds what a full palette leaves, colours that fine are spent
// on that error and cost LZW bytes in every frame. Where they come down to
// the quarter and grainError (the squared error the source's grain puts in
// every pixel) is more than twice what an eighth of maxColors leaves, that
// eighth is enough: the grain then hides the palette's error (underGrain).
FittedPalette choosePaletteWithin(
    std::vector<host::WeightedColor> cells, std::size_t maxColors, double errorRatio,
    const host::ChannelWeights& weights = host::kDefaultChannelWeights,
    std::size_t maxWorkers = host::kConversionWorkers, double grainError = 0);

// Mean squared RGB error of the histogram's cells, each cell's mean colour
// shown as its nearest palette entry and weighted by its pixels. The cells
// are searched on up to maxWorkers threads.
double paletteError(const host::ColorHistogram& histogram,
                    const std::vector<host::PaletteEntry>& palette,
                    std::size_t maxWorkers = host::kConversionWorkers);
// The same for the histogram's occupied cells.
double paletteError(const std::vector<host::WeightedColor>& cells,
                    const std::vector<host::PaletteEntry>& palette,
                    std::size_t maxWorkers = host::kConversionWorkers);

}  // namespace animation
