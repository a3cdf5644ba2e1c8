#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageFormat.hpp"

namespace cli {

// Where a PNG or JPEG image that starts at `offset` ends, found from its
// structure alone (PNG chunks up to IEND; JPEG segments and entropy-coded
// data up to EOI), so that images written one after another on a stream can
// be told apart before any is decoded.
struct ImageExtent {
    enum class State {
        Complete,    // `length` bytes from the offset hold the image
        Incomplete,  // the bytes end within it
        Malformed,   // not laid out as the format lays out an image
    };
    State state = State::Incomplete;
    std::size_t length = 0;
};

ImageExtent measureImage(ImageFormat format, const std::vector<std::uint8_t>& bytes,
                         std::size_t offset);

// Whether a PNG announces an animation (an acTL chunk before its first
// IDAT); nothing while the bytes end before that is known.
enum class PngAnimation { Still, Animated, Unknown };
PngAnimation pngAnimation(const std::vector<std::uint8_t>& bytes);

// Whether the JPEG image at the start of the bytes carries a Multi-Picture
// Format index (an APP2 "MPF" segment): cameras append the images it lists
// (previews, depth maps, the other eye) after its end, so what follows is
// part of the same file, not a next frame.
bool isMultiPictureJpeg(const std::vector<std::uint8_t>& bytes);

// The signature of PNG or JPEG, whichever starts at `offset`.
ImageFormat imageFormatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace cli
