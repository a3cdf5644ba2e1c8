#pragma once

#include <cstddef>

#include "FilterLzwTable.hpp"

namespace animation {

// What the filter writes for a frame of a given number of colour-table
// entries: in its classic layout every table holds 256 entries and codes
// start at 9 bits; in its compact layout a table holds the smallest power
// of two of at least two entries that fits, and codes start one bit wider
// than that power (at least 3 bits, as GIF's smallest minimum code size is 2).
struct ColorTableCost {
    std::size_t tableBytes;
    int minimumCodeSize;
};

constexpr ColorTableCost colorTableCost(std::size_t entries, bool compact) {
    constexpr std::size_t kBytesPerEntry = 3;
    if (!compact) {
        return {kBytesPerEntry * kFilterIndexCount, kFilterMinimumCodeSize};
    }
    int bits = 1;
    while ((std::size_t{1} << bits) < entries) ++bits;
    constexpr int kSmallestMinimumCodeSize = 2;
    return {kBytesPerEntry * (std::size_t{1} << bits),
            bits < kSmallestMinimumCodeSize ? kSmallestMinimumCodeSize : bits};
}

}  // namespace animation
