/*
 * Holds plain size, point and colour values, with constexpr helpers that pack three channels into
 * one word and take them out again.
 */
#pragma once

#include <cstdint>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Colours are 32-bit words 0x00RRGGBB.
using ColorWord = std::uint32_t;

constexpr ColorWord makeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Widening each channel before its shift keeps the arithmetic unsigned: 252, 3, 251 gives
    // 0x00FC03FB.
    return (ColorWord{red} << 16) | (ColorWord{green} << 8) | ColorWord{blue};
}
constexpr std::uint8_t redOf(ColorWord color) {
    // The mask discards the top byte, so bits set there do not affect the result.
    return (color >> 16) & 0xFF;
}
constexpr std::uint8_t greenOf(ColorWord color) {
    return (color >> 8) & 0xFF;
}
constexpr std::uint8_t blueOf(ColorWord color) {
    return color & 0xFF;
}

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

inline bool operator==(PaletteEntry a, PaletteEntry b) {
    // Compares exactly; entries one step apart in a channel differ.
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace host
#pragma GCC visibility pop
