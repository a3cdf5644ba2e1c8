#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "Canvas.hpp"
#include "CanvasPatch.hpp"

namespace animation {

// Whether a screen shows more than a number of opaque colours, kept up to
// date from the areas that change, so that a frame changing a few pixels of
// a large screen costs a few pixels. Colours are counted exactly while the
// screen has at most a few thousand; past that only a lower bound is kept,
// lowered by every changed pixel, and the screen is counted again when the
// bound no longer decides.
class ScreenColors {
public:
    explicit ScreenColors(std::size_t maxColors) : maxColors_(maxColors) {}

    // The first screen, counted whole.
    void count(const Canvas& screen);
    // The screen changed only inside before.area, which held before's
    // pixels.
    void update(const Canvas& screen, const CanvasPatch& before);
    // Whether the screen shows more than maxColors opaque colours.
    bool exceeded() const;

private:
    void change(Pixel from, Pixel to);

    std::size_t maxColors_;
    // Pixels of each colour, while exact_.
    std::unordered_map<Pixel, std::uint64_t> counts_;
    bool exact_ = true;
    // Otherwise: the colours last counted, and the pixels changed since.
    std::uint64_t countedColors_ = 0;
    std::uint64_t changedSince_ = 0;
};

}  // namespace animation
