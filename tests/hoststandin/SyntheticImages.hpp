#pragma once

// Generated stand-ins for the other kinds of image GIFs carry: a smooth
// gradient, a logo (flat shapes with soft edges on a flat ground) and a
// screenshot (flat panels, text, a photo inset). Deterministic for a seed.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"

namespace host::testing {

inline void putPixel(HostBitmap& image, std::int32_t x, std::int32_t y, const double rgb[3]) {
    std::uint8_t* pixel = image.mutableRow(y) + 3 * std::size_t(x);
    for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[c]), 0L, 255L));
    }
}

// Two colour ramps blended top to bottom: every pixel differs a little from
// its neighbours, the case that bands without dithering.
inline HostBitmap makeGradientImage(Size size, std::uint32_t seed) {
    std::uint32_t counter = 0;
    const auto next = [&] { return unitRandom(seed, counter++); };
    double corners[4][3];
    for (auto& corner : corners) {
        for (double& channel : corner) channel = 20 + 215 * next();
    }
    HostBitmap image(size, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        const double v = size.height > 1 ? double(y) / (size.height - 1) : 0;
        for (std::int32_t x = 0; x < size.width; ++x) {
            const double u = size.width > 1 ? double(x) / (size.width - 1) : 0;
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                const double top = corners[0][c] + (corners[1][c] - corners[0][c]) * u;
                const double bottom = corners[2][c] + (corners[3][c] - corners[2][c]) * u;
                rgb[c] = top + (bottom - top) * v;
            }
            putPixel(image, x, y, rgb);
        }
    }
    return image;
}

// How much of a pixel a disc covers, with a soft edge one pixel wide.
inline double discCoverage(double dx, double dy, double radius) {
    return std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
}

// Flat discs and rings on a flat ground, edges anti-aliased, one disc with a
// shaded fill: a few thousand colours, most pixels in a few flat areas.
inline HostBitmap makeLogoLikeImage(Size size, std::uint32_t seed) {
    std::uint32_t counter = 0;
    const auto next = [&] { return unitRandom(seed, counter++); };
    const double ground[3] = {230 + 25 * next(), 230 + 25 * next(), 230 + 25 * next()};
    struct Shape {
        double x, y, radius, hole, rgb[3];
    };
    Shape shapes[6];
    const double scale = std::min(size.width, size.height);
    for (Shape& s : shapes) {
        s = {next() * size.width,
             next() * size.height,
             (0.1 + 0.25 * next()) * scale,
             next() < 0.4 ? 0.5 + 0.3 * next() : 0.0,
             {255 * next(), 255 * next(), 255 * next()}};
    }
    HostBitmap image(size, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            double rgb[3] = {ground[0], ground[1], ground[2]};
            for (int i = 0; i < 6; ++i) {
                const Shape& s = shapes[i];
                const double dx = x - s.x, dy = y - s.y;
                double cover = discCoverage(dx, dy, s.radius);
                if (s.hole > 0) cover *= 1 - discCoverage(dx, dy, s.radius * s.hole);
                // The first shape is shaded top to bottom.
                const double shade = i == 0 ? 0.7 + 0.3 * std::clamp(dy / s.radius, -1.0, 1.0) : 1;
                for (int c = 0; c < 3; ++c) rgb[c] += (s.rgb[c] * shade - rgb[c]) * cover;
            }
            putPixel(image, x, y, rgb);
        }
    }
    return image;
}

// A desktop window: title bar, side panel, flat buttons, lines of
// anti-aliased "text" and a photo inset.
inline HostBitmap makeScreenshotLikeImage(Size size, std::uint32_t seed) {
    std::uint32_t counter = 0;
    const auto next = [&] { return unitRandom(seed, counter++); };
    const double window[3] = {246, 246, 246};
    const double title[3] = {40 + 60 * next(), 80 + 60 * next(), 140 + 80 * next()};
    const double panel[3] = {225, 228, 232};
    const double textColor[3] = {30, 30, 35};
    const double accent[3] = {200 * next(), 120 + 100 * next(), 60 * next()};
    const std::int32_t titleHeight = std::max(1, size.height / 16);
    const std::int32_t panelWidth = size.width / 5;
    const std::int32_t insetLeft = size.width / 2, insetTop = size.height / 2;
    const std::int32_t insetWidth = size.width / 3, insetHeight = size.height / 3;
    const HostBitmap inset =
        makePhotoLikeImage({std::max(1, insetWidth), std::max(1, insetHeight)}, seed + 7);
    constexpr std::int32_t kLineHeight = 14;
    constexpr std::int32_t kGlyphWidth = 7;
    HostBitmap image(size, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            double rgb[3];
            const double* flat = y < titleHeight ? title : x < panelWidth ? panel : window;
            std::copy(flat, flat + 3, rgb);
            const bool inInset = x >= insetLeft && x < insetLeft + insetWidth && y >= insetTop &&
                                 y < insetTop + insetHeight;
            if (inInset) {
                const ColorWord c = inset.pixelColor(x - insetLeft, y - insetTop);
                rgb[0] = redOf(c), rgb[1] = greenOf(c), rgb[2] = blueOf(c);
            } else if (y >= titleHeight && x >= panelWidth + 10) {
                // Glyphs: strokes of a line's cells, their edges blended.
                const std::int32_t line = (y - titleHeight) / kLineHeight;
                const std::int32_t row = (y - titleHeight) % kLineHeight;
                const std::int32_t glyph = (x - panelWidth) / kGlyphWidth;
                const std::int32_t column = (x - panelWidth) % kGlyphWidth;
                const std::uint32_t shape = mixBits(seed ^ std::uint32_t(line * 7919 + glyph));
                const bool isSpace = shape % 6 == 0 || line % 5 == 4;
                const bool stroke = row >= 3 && row < 11 && column >= 1 && column < 6 &&
                                    ((shape >> (row - 3 + 8 * (column & 1))) & 1);
                if (!isSpace && stroke) {
                    const double alpha = column == 1 || column == 5 ? 0.55 : 1.0;
                    const double* ink = line % 7 == 3 ? accent : textColor;
                    for (int c = 0; c < 3; ++c) rgb[c] += (ink[c] - rgb[c]) * alpha;
                }
            }
            putPixel(image, x, y, rgb);
        }
    }
    return image;
}

}  // namespace host::testing
