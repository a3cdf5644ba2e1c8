/*
 * Compares a decoded GIF frame with the image it should show and answers with a googletest
 * assertion result. The sizes are compared first, so that every position of the loop lies within
 * both pictures; then each pixel's transparency is checked before its colour. The first difference
 * ends the comparison and its position goes into the failure message.
 */
#pragma once

#include <gtest/gtest.h>

#include "GifFiles.hpp"
#include "TestImages.hpp"

// Alpha below this is transparent in the exported GIF.
constexpr std::uint8_t kOpaqueFrom = 128;

// Every pixel of the frame shows the expected colour, or is transparent
// exactly where the expected alpha is below 128.
inline ::testing::AssertionResult framePixelsMatch(const GifFrame& frame,
                                                   const RgbaImage& expected) {
    if (frame.width != expected.width || frame.height != expected.height) {
        return ::testing::AssertionFailure()
               << "frame is " << frame.width << "x" << frame.height << ", expected "
               << expected.width << "x" << expected.height;
    }
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const auto& pixel = expected.at(x, y);
            // An alpha of 127 must come out transparent, one of 128 opaque.
            const bool shouldBeTransparent = pixel[3] < kOpaqueFrom;
            if (frame.transparentAt(x, y) != shouldBeTransparent) {
                return ::testing::AssertionFailure() << "transparency differs at (" << x << ", "
                                                     << y << "), alpha " << int(pixel[3]);
            }
            // A transparent pixel shows no colour, so whatever the table holds for its index is
            // not compared.
            if (shouldBeTransparent) continue;
            const Rgb color = frame.colorAt(x, y);
            if (color[0] != pixel[0] || color[1] != pixel[1] || color[2] != pixel[2]) {
                // The casts to int print numbers; a stream would write 8-bit values as characters.
                return ::testing::AssertionFailure()
                       << "colour differs at (" << x << ", " << y << "): got " << int(color[0])
                       << "," << int(color[1]) << "," << int(color[2]) << " expected "
                       << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}
