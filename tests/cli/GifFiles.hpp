#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using Rgb = std::array<std::uint8_t, 3>;

// One frame of a GIF as giflib sees it.
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int delay = 0;
    int disposal = 0;                   // the GIF disposal method, 0 to 3
    int transparentIndex = -1;          // -1: no transparency
    std::vector<std::uint8_t> indices;  // row by row, top to bottom
    std::vector<Rgb> colors;

    bool transparentAt(int x, int y) const {
        return transparentIndex >= 0 &&
               indices[static_cast<std::size_t>(y) * width + x] == transparentIndex;
    }
    Rgb colorAt(int x, int y) const {
        return colors.at(indices[static_cast<std::size_t>(y) * width + x]);
    }
};

struct GifFile {
    int screenWidth = 0;
    int screenHeight = 0;
    // Repetitions of the NETSCAPE2.0 block; none when the file has no block.
    std::optional<int> loopRepetitions;
    std::vector<GifFrame> frames;
};

// Decodes a GIF with giflib's DGifSlurp; nothing when giflib refuses it.
std::optional<GifFile> decodeGif(const std::vector<std::uint8_t>& bytes);
std::optional<GifFile> decodeGifFile(const std::filesystem::path& path);

// Encodes a GIF with giflib's encoder, frames and blocks as described.
std::vector<std::uint8_t> encodeGif(const GifFile& gif);
