#include "lzw/LzwRunStrings.hpp"

namespace lzw {

LzwRunStrings::LzwRunStrings()
    : codes(new std::uint16_t[static_cast<std::size_t>(kMaxValues) * kDirectLength]),
      longestCode(new std::uint16_t[kMaxValues]),
      longestLength(new std::uint16_t[kMaxValues]) {}

void LzwRunStrings::reset(std::uint32_t valueCount) {
    for (std::uint32_t value = 0; value < valueCount && value < kMaxValues; ++value) {
        const auto root = static_cast<std::uint16_t>(value);
        codes[value * kDirectLength] = root;
        longestCode[value] = root;
        longestLength[value] = 1;
    }
}

}  // namespace lzw
