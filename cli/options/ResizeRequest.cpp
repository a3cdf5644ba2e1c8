#include "ResizeRequest.hpp"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// Large enough for any factor the command line accepts, small enough that
// the rounded result fits an int32 before it is checked against GIF's limit.
constexpr long kLargestSide = 1'000'000'000;

std::int32_t roundedSide(double side) {
    return static_cast<std::int32_t>(
        std::clamp(std::lround(std::min(side, double(kLargestSide))), 1L, kLargestSide));
}

}  // namespace

host::Size ResizeRequest::targetSize(host::Size source) const {
    if (source.width <= 0 || source.height <= 0) return source;
    if (scale) return {roundedSide(source.width * *scale), roundedSide(source.height * *scale)};
    if (width && height) return {*width, *height};
    if (width) {
        return {*width, roundedSide(static_cast<double>(*width) * source.height / source.width)};
    }
    if (height) {
        return {roundedSide(static_cast<double>(*height) * source.width / source.height), *height};
    }
    return source;
}

}  // namespace cli
