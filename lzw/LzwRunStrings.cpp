#include "LzwRunStrings.hpp"

namespace lzw {

LzwRunStrings::LzwRunStrings()
    : codes(new std::uint16_t[static_cast<std::size_t>(kMaxValues) * kStoredLengths]),
      longestCode(new std::uint16_t[kMaxValues]),
      longestLength(new std::uint16_t[kMaxValues]) {}

void LzwRunStrings::reset() {
    for (std::uint32_t value = 0; value < kMaxValues; ++value) {
        longestCode[value] = static_cast<std::uint16_t>(value);
        longestLength[value] = 1;
    }
}

}  // namespace lzw
