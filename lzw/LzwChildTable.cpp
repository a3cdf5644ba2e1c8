#include "LzwChildTable.hpp"

namespace lzw {

// Not make_unique for the slots and the codes' slot numbers, which would zero
// what is written before it is read; the bits start empty.
LzwChildTable::LzwChildTable()
    : children(new std::uint16_t[kSlotCount]),
      childBits(std::make_unique<std::uint64_t[]>(kSlotCount / kBitsPerWord)),
      slotOfCode(new std::uint32_t[kCodeCapacity]) {}

// Every bit set belongs to one of these codes, so each code's whole word is
// emptied: a store, where clearing its bit alone would load the word first.
void LzwChildTable::clear(std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t code = first; code < end; ++code) {
        childBits[slotOfCode[code] / kBitsPerWord] = 0;
    }
}

}  // namespace lzw
