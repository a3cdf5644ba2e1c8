#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace animation {

// The bytes of GIF image data (8-bit LZW codes, clear code when the table
// is full, without sub-block framing) that the indices compress to. Close
// enough to the encoder's output to choose between two ways of writing a
// frame.
std::size_t estimateLzwBytes(const std::vector<std::uint8_t>& indices);

}  // namespace animation
