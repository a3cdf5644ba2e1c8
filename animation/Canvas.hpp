#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Geometry.hpp"

namespace animation {

// A canvas pixel as a word 0xAARRGGBB whose alpha is either 0 or 0xFF: GIF
// pixels are opaque or transparent, nothing between. Every transparent
// pixel is the word 0, so pixels compare equal exactly when a viewer shows
// them the same.
using Pixel = std::uint32_t;

constexpr Pixel kTransparentPixel = 0;
constexpr Pixel kOpaqueAlpha = 0xFF00'0000;
constexpr Pixel kColorBits = 0x00FF'FFFF;

constexpr bool isOpaque(Pixel pixel) {
    return pixel != kTransparentPixel;
}
constexpr Pixel opaquePixel(host::ColorWord color) {
    return kOpaqueAlpha | (color & kColorBits);
}
constexpr host::ColorWord colorOf(Pixel pixel) {
    return pixel & kColorBits;
}

// Squared RGB distance between the colours of two pixels.
inline int squaredDistance(Pixel a, Pixel b) {
    const int red = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int green = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int blue = int(a & 0xFF) - int(b & 0xFF);
    return red * red + green * green + blue * blue;
}

// A rectangle of pixels; empty when it has no width or height.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;   // one past the last column
    std::int32_t bottom = 0;  // one past the last row

    bool isEmpty() const { return right <= left || bottom <= top; }
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }

    // The smallest rectangle holding both.
    Rect unitedWith(const Rect& other) const {
        if (isEmpty()) return other;
        if (other.isEmpty()) return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

// What a viewer shows: every pixel of the logical screen.
struct Canvas {
    Canvas() = default;
    explicit Canvas(host::Size screen)
        : size(screen),
          pixels(std::size_t(std::max(0, screen.width)) * std::size_t(std::max(0, screen.height)),
                 kTransparentPixel) {}
    // The pixels row by row, one for each of the screen's.
    Canvas(host::Size screen, std::vector<Pixel> screenPixels)
        : size(screen), pixels(std::move(screenPixels)) {}

    Pixel at(std::int32_t x, std::int32_t y) const {
        return pixels[std::size_t(y) * std::size_t(size.width) + std::size_t(x)];
    }
    Pixel& at(std::int32_t x, std::int32_t y) {
        return pixels[std::size_t(y) * std::size_t(size.width) + std::size_t(x)];
    }
    const Pixel* row(std::int32_t y) const {
        return pixels.data() + std::size_t(y) * std::size_t(size.width);
    }
    Pixel* row(std::int32_t y) { return pixels.data() + std::size_t(y) * std::size_t(size.width); }
    Rect bounds() const { return {0, 0, size.width, size.height}; }

    // Makes every pixel of the rectangle (clipped to the canvas) transparent.
    void clear(const Rect& area);

    host::Size size;
    std::vector<Pixel> pixels;
};

// The bounding box of the pixels where the two canvases (of one size)
// differ; empty when they are equal.
Rect differingArea(const Canvas& before, const Canvas& after);

}  // namespace animation
