#include "LzwRunStrings.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace lzw {

void LzwRunStrings::reset() {
    // One array at a time, so that each is filled a vector at a time: every
    // stream and every clear pays for this.
    std::iota(std::begin(longestCode), std::end(longestCode), std::uint16_t{0});
    std::fill(std::begin(longestLength), std::end(longestLength), std::uint16_t{1});
}

}  // namespace lzw
