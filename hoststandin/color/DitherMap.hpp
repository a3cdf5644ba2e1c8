#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Geometry.hpp"

namespace host {

// How strongly each pixel should be dithered, in 64ths, read off the image
// mapped to the nearest entries without dithering. Where that map keeps one
// entry over a run of pixels and the rows beside it, the palette bands and
// dithering is what hides the band: full strength. Where the entries
// change from pixel to pixel (texture, grain, edges), the nearest entries
// already vary as much as the image does, and diffused error only adds noise
// and moves pixels to farther entries: little strength. Rows are asked for
// in order; each depends only on the image and the palette, so bands of
// rows can be read apart from each other.
class DitherMap {
public:
    // The nearest entries of row y, valid until the next call; rows are
    // asked for at most one ahead of the one whose strengths are read.
    using NearestRow = std::function<const std::uint8_t*(std::int32_t y)>;

    DitherMap(Size size, NearestRow nearestRow);

    // The strengths of row y; valid until the next call.
    const std::uint8_t* row(std::int32_t y);

private:
    void copyNearest(std::int32_t y, std::vector<std::uint8_t>& indices);

    NearestRow nearestRow_;
    std::int32_t width_;
    std::int32_t height_;
    // The nearest entries of the rows above, at and below the last one asked
    // for.
    std::int32_t current_ = -2;
    std::vector<std::uint8_t> above_, here_, below_;
    std::vector<std::uint8_t> strengths_;
};

}  // namespace host
