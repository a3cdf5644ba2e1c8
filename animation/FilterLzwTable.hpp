#pragma once

#include <cstdint>

#include "GifFilterContract.hpp"

namespace animation {

// The filter's LZW string table for its 8-bit frames, as the optimiser's
// models of it need it: 256 indices, then the clear and end-of-information
// codes, then the strings, up to GIF's 4,096 codes of at most 12 bits
// (giflimits); a full table starts again after a clear code.
constexpr int kFilterMinimumCodeSize = giflimits::kMaxColorBits;
constexpr std::uint32_t kFilterIndexCount = 1u << kFilterMinimumCodeSize;
constexpr std::uint32_t kFilterClearCode = kFilterIndexCount;
constexpr std::uint32_t kFilterFirstFreeCode = kFilterClearCode + 2;

}  // namespace animation
