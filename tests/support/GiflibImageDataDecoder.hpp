#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lzw::test {

// Wraps image data in a minimal GIF (header, screen descriptor without a
// colour table, one image descriptor, trailer) and decodes it with giflib's
// DGifSlurp from memory. Returns the frame's indices, or nothing when giflib
// rejects the file.
std::optional<std::vector<std::uint8_t>> decodeWithGiflib(
    const std::vector<std::uint8_t>& imageData, std::uint16_t width, std::uint16_t height);

}  // namespace lzw::test
