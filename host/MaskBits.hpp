#pragma once

#include <cstdint>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Rows of Mono1 bitmaps, masks among them: one bit per pixel, most
// significant bit first. In a mask a set bit marks a transparent pixel.
inline bool maskBitSet(const std::uint8_t* row, std::int32_t x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

inline void setMaskBit(std::uint8_t* row, std::int32_t x, bool set = true) {
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    row[x / 8] = static_cast<std::uint8_t>(set ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
}

}  // namespace host
#pragma GCC visibility pop
