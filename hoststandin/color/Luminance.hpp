#pragma once

#include <cstdint>

namespace host {

// Rec. 601 luma in 8-bit fixed point; the weights sum to 256, so a grey
// (v, v, v) has luminance v exactly.
inline std::uint8_t luminanceOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((77u * red + 150u * green + 29u * blue) >> 8);
}

// Masks and thresholds: this luminance and above counts as set.
constexpr std::uint8_t kMaskThreshold = 128;

}  // namespace host
