#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FilterLzwTable.hpp"

namespace animation {

// The bytes of GIF image data (LZW codes from minimumCodeSize + 1 bits,
// clear code when the table is full, without sub-block framing) that the
// indices, all below 2^minimumCodeSize, compress to. Close enough to the
// encoder's output to choose between two ways of writing a frame.
std::size_t estimateLzwBytes(const std::vector<std::uint8_t>& indices,
                             int minimumCodeSize = kFilterMinimumCodeSize);

}  // namespace animation
