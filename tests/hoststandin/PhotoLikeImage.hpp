/*
 * Builds repeatable photo-like test images and measures how far a converted image is from its
 * source. Every random value comes from hashing the seed with a counter: one stream places the
 * shapes and colours, and three more, one per channel, supply grain by pixel position. Each pixel
 * is then layered from sky gradient, blobs, discs, texture and grain. The two measures return
 * decibels, one on single pixels and one on small averaged boxes, with 99 for no error.
 */
#pragma once

// Generated stand-ins for photographs: smooth gradients, soft colour blobs,
// a few hard-edged objects, low-frequency texture and grain. Deterministic
// for a seed on every platform (own hash, no library distributions).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "HostBitmap.hpp"

namespace host::testing {

// Each step can be undone (shifts combined by exclusive or, products with odd constants modulo
// 2^32), so different inputs give different outputs. Zero maps to zero.
inline std::uint32_t mixBits(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB'352Du;
    value ^= value >> 15;
    value *= 0x846C'A68Bu;
    value ^= value >> 16;
    return value;
}

// A number in [0, 1) from the seed and a counter.
inline double unitRandom(std::uint32_t seed, std::uint32_t counter) {
    // Dividing by 2^32 keeps the largest hash, 2^32 - 1, just below 1. The counter is hashed
    // before the seed is added, so neighbouring seeds do not simply give shifted copies of one
    // sequence.
    return mixBits(seed * 0x9E37'79B9u + mixBits(counter)) / 4294967296.0;
}

inline HostBitmap makePhotoLikeImage(Size size, std::uint32_t seed) {
    struct Blob {
        double x, y, radius, red, green, blue, strength;
    };
    struct Disc {
        double x, y, radius, red, green, blue;
    };
    std::uint32_t counter = 0;
    // Every call uses up one counter value, so adding, removing or reordering a draw changes all
    // later ones and with them the image for every seed.
    const auto next = [&] { return unitRandom(seed, counter++); };
    const double width = size.width, height = size.height;
    const double scale = std::max(width, height);

    std::vector<Blob> blobs(10);
    for (Blob& blob : blobs) {
        // Values in braces are evaluated left to right, which fixes the order of the draws.
        // Function arguments would not give that guarantee.
        blob = {next() * width,    next() * height, (0.08 + 0.25 * next()) * scale,
                255 * next(),      255 * next(),    255 * next(),
                0.5 + 0.5 * next()};
    }
    std::vector<Disc> discs(4);
    for (Disc& disc : discs) {
        disc = {next() * width, next() * height, (0.03 + 0.08 * next()) * scale,
                255 * next(),   255 * next(),    255 * next()};
    }
    const double skyTop[3] = {60 + 80 * next(), 90 + 80 * next(), 150 + 100 * next()};
    const double skyBottom[3] = {150 + 100 * next(), 100 + 80 * next(), 40 + 80 * next()};
    // Gives 6 to 16 full waves along the longer side, whatever the image size.
    const double textureFrequency = 2 * 3.14159265 * (6 + 10 * next()) / scale;

    HostBitmap image(size, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        // Runs from 0 in the top row to 1 in the bottom row. A single row would otherwise compute
        // 0/0.
        const double vertical = height > 1 ? y / (height - 1) : 0;
        for (std::int32_t x = 0; x < size.width; ++x) {
            double color[3];
            for (int c = 0; c < 3; ++c) {
                color[c] = skyTop[c] + (skyBottom[c] - skyTop[c]) * vertical;
            }
            for (const Blob& blob : blobs) {
                const double dx = (x - blob.x) / blob.radius, dy = (y - blob.y) / blob.radius;
                // The weight is the full strength at the centre and a fifth of it at one radius,
                // and it never reaches zero, so every blob tints the whole image a little. It
                // stays at or below 1, which keeps the blend between the two colours.
                const double weight = blob.strength / (1 + 4 * (dx * dx + dy * dy));
                color[0] += (blob.red - color[0]) * weight;
                color[1] += (blob.green - color[1]) * weight;
                color[2] += (blob.blue - color[2]) * weight;
            }
            for (const Disc& disc : discs) {
                const double dx = x - disc.x, dy = y - disc.y;
                // Inside the radius a disc replaces the colour outright, which makes the hard
                // edge; where discs overlap, the later one shows.
                if (dx * dx + dy * dy > disc.radius * disc.radius) continue;
                // Brightness rises from 0.5 at the disc's top to 1 at its bottom.
                const double shade = 0.75 + 0.25 * (dy / disc.radius);
                color[0] = disc.red * shade;
                color[1] = disc.green * shade;
                color[2] = disc.blue * shade;
            }
            const double texture =
                12 * std::sin(x * textureFrequency) * std::sin(y * textureFrequency * 0.7 + 1.3);
            const std::uint32_t pixel =
                std::uint32_t(y) * std::uint32_t(size.width) + std::uint32_t(x);
            for (int c = 0; c < 3; ++c) {
                // Adds between -4 and 4. The counter is the pixel's position, so grain does not
                // depend on the order in which pixels are visited.
                const double grain = 8 * (unitRandom(seed + 1 + c, pixel) - 0.5);
                // Texture and grain can push a channel out of range: 265 becomes 255 here, where a
                // bare cast would wrap it to 9. The long literals match lround's result type, as
                // clamp needs one common type.
                row[3 * std::size_t(x) + c] = static_cast<std::uint8_t>(
                    std::clamp(std::lround(color[c] + texture + grain), 0L, 255L));
            }
        }
    }
    return image;
}

// Peak signal-to-noise ratio in decibels over all channels of two images of
// the same size; colours are read through pixelColor, so any formats.
inline double psnrDecibels(const HostBitmap& reference, const HostBitmap& candidate) {
    const Size size = reference.sizePixels();
    double squaredError = 0;
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            const ColorWord a = reference.pixelColor(x, y);
            const ColorWord b = candidate.pixelColor(x, y);
            const double dr = double(redOf(a)) - redOf(b);
            const double dg = double(greenOf(a)) - greenOf(b);
            const double db = double(blueOf(a)) - blueOf(b);
            squaredError += dr * dr + dg * dg + db * db;
        }
    }
    const double meanSquaredError = squaredError / (3.0 * size.width * size.height);
    // Equal images would divide by zero, so they get a fixed high score. For scale, an error of 1
    // in every channel gives about 48 dB.
    if (meanSquaredError == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / meanSquaredError);
}

// PSNR of the two images after a 4×4 box blur of each, over every position
// the box fits: what error diffusion is for, since the eye averages
// neighbouring pixels.
inline double blurredPsnrDecibels(const HostBitmap& reference, const HostBitmap& candidate) {
    constexpr std::int32_t kBox = 4;
    const Size size = reference.sizePixels();
    // With no room for a single box, the plain measure is used instead.
    if (size.width < kBox || size.height < kBox) return psnrDecibels(reference, candidate);
    // Per channel, running sums over the last kBox rows of horizontal
    // kBox-pixel sums of the difference.
    const std::size_t columns = std::size_t(size.width) - kBox + 1;
    // Holds three sums for each box start in each row, all zero at first. A width of 10 gives 7
    // starts per row.
    std::vector<double> rowSums(std::size_t(size.height) * columns * 3);
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x + kBox <= size.width; ++x) {
            double* sum = &rowSums[(std::size_t(y) * columns + std::size_t(x)) * 3];
            for (std::int32_t i = 0; i < kBox; ++i) {
                const ColorWord a = reference.pixelColor(x + i, y);
                const ColorWord b = candidate.pixelColor(x + i, y);
                // Differences keep their sign, so errors of +3 and -3 within a box cancel, as they
                // do when dithering spreads an error over neighbours.
                sum[0] += double(redOf(a)) - redOf(b);
                sum[1] += double(greenOf(a)) - greenOf(b);
                sum[2] += double(blueOf(a)) - blueOf(b);
            }
        }
    }
    double squaredError = 0;
    for (std::int32_t y = 0; y + kBox <= size.height; ++y) {
        for (std::size_t x = 0; x < columns; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (std::int32_t i = 0; i < kBox; ++i) {
                    sum += rowSums[((std::size_t(y + i)) * columns + x) * 3 + std::size_t(c)];
                }
                // Four row sums of four pixels each make 16 differences.
                const double mean = sum / (kBox * kBox);
                squaredError += mean * mean;
            }
        }
    }
    // Averages over box positions, not pixels: a 10 by 8 image has 7 * 5 = 35 of them, with three
    // channels each.
    const double meanSquaredError =
        squaredError / (3.0 * double(columns) * double(size.height - kBox + 1));
    if (meanSquaredError == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / meanSquaredError);
}

}  // namespace host::testing
