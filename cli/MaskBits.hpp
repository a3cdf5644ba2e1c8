#pragma once

#include <cstdint>

namespace cli {

// Masks are host Mono1 bitmaps: one bit per pixel, most significant bit
// first, a set bit marks a transparent pixel.
inline void setMaskBit(std::uint8_t* row, std::int32_t x) {
    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
}

inline bool maskBitSet(const std::uint8_t* row, std::int32_t x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace cli
