#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// 8-bit RGBA pixels, row by row: what a correct decoder makes of an input.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 4>> pixels;

    const std::array<std::uint8_t, 4>& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// A PNG as the file stores it: samples at the file's bit depth.
struct PngDescription {
    int width = 0;
    int height = 0;
    int colorType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    std::vector<std::uint16_t> samples;  // width * height * channels
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> paletteAlpha;                         // tRNS of a palette image
    std::optional<std::array<std::uint16_t, 3>> transparentSample;  // tRNS of grey (first) or RGB
    bool interlaced = false;
    std::optional<std::uint32_t> pixelsPerMetre;
};

std::vector<std::uint8_t> encodePng(const PngDescription& png, int compressionLevel = 6);
// Samples a pixel of the PNG colour type (PNG_COLOR_TYPE_*) holds.
int pngChannels(int colorType);
// What the PNG means as 8-bit RGBA, worked out from the description alone.
RgbaImage expectedRgba(const PngDescription& png);

// An 8-bit RGBA PNG of the image.
PngDescription rgbaPng(const RgbaImage& image);
// A noisy opaque photo-like image, deterministic for a seed.
RgbaImage noisyImage(int width, int height, std::uint32_t seed);

// An 8-bit grey JPEG of the levels.
std::vector<std::uint8_t> encodeGrayJpeg(int width, int height,
                                         const std::vector<std::uint8_t>& levels);
// The grey levels libjpeg decodes from a JPEG.
std::vector<std::uint8_t> decodeGrayJpeg(const std::vector<std::uint8_t>& jpeg);
