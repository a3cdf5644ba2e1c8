#include "LzwChildTable.hpp"

#include <algorithm>
#include <iterator>

namespace lzw {

LzwChildTable::LzwChildTable() {
    std::fill(std::begin(childBits), std::end(childBits), 0);
}

// Every bit set belongs to one of these codes, so each code's whole word is
// emptied: a store, where clearing its bit alone would load the word first.
void LzwChildTable::clear(std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t code = first; code < end; ++code) {
        childBits[slotOfCode[code] / kBitsPerWord] = 0;
    }
}

}  // namespace lzw
