#pragma once

#include <cstdint>

#include "GifFilterContract.hpp"

namespace lzw {

// The links of the LZW string table from a stream's second table on. Code c
// stands for the string of its parent c' followed by one index v; c sits in
// a direct table at the slot (v, c'), so finding a child is one load instead
// of a walk through a child list.
//
// Slots are grouped by index value: a run of one colour walks the slots of
// one row, which stay in cache. Rows are a little longer than 4,096 codes, so
// that the same code in different rows does not fall into the same cache
// sets. 256 rows of 4,160 slots of 2 bytes take 2.03 MiB, the slot of each
// assigned code 16 KiB more.
//
// Whether a slot holds a child is one bit per slot, 130 KiB in all, which
// stays in the level-2 cache where the slots do not: a look-up decides hit
// or miss from its bit, and reads the slot only for a hit. A mispredicted
// hit-or-miss branch is found out as soon as the bit is loaded, not after a
// slot that missed the cache. Slots are never read before they are written,
// so they are neither zeroed nor cleared; a clear empties only the bit words
// of its codes, found by each code's slot number.
//
// The arrays are members rather than pointers, so that an encoding loop
// reaches all three from the one table address it keeps in a register.
class LzwChildTable {
public:
    static constexpr std::uint32_t kCodeCapacity = giflimits::kMaxCodes;

    // Every slot empty; nothing else is set.
    LzwChildTable();

    static std::uint32_t slot(std::uint32_t code, std::uint32_t value) {
        return value * kRowLength + code;
    }

    // The word of bits that holds the slot's.
    std::uint64_t bitWord(std::uint32_t slot) const { return childBits[slot / kBitsPerWord]; }
    static bool hasChild(std::uint64_t word, std::uint32_t slot) {
        return ((word >> (slot % kBitsPerWord)) & 1U) != 0;
    }
    bool hasChild(std::uint32_t slot) const { return hasChild(bitWord(slot), slot); }
    // Only for a slot that has a child.
    std::uint32_t child(std::uint32_t slot) const { return children[slot]; }
    // Assigns code to the empty slot; word is its bitWord, read since the
    // last change to the table.
    void setChild(std::uint32_t slot, std::uint32_t code, std::uint64_t word) {
        children[slot] = static_cast<std::uint16_t>(code);
        childBits[slot / kBitsPerWord] = word | std::uint64_t{1} << (slot % kBitsPerWord);
        slotOfCode[code] = slot;
    }

    // Empties the slots of the codes first to end - 1, which must be the
    // codes assigned since the last clear. end may be kCodeCapacity + 1: an
    // encoder may set a child before it finds the table full, with the code
    // one past the table's, which this clear then empties with the others.
    void clear(std::uint32_t first, std::uint32_t end);

private:
    static constexpr std::uint32_t kMaxValues = 256;
    static constexpr std::uint32_t kRowSkew = 64;
    static constexpr std::uint32_t kRowLength = kCodeCapacity + kRowSkew;
    static constexpr std::uint32_t kSlotCount = kMaxValues * kRowLength;
    static constexpr std::uint32_t kBitsPerWord = 64;

    std::uint64_t childBits[kSlotCount / kBitsPerWord];
    std::uint16_t children[kSlotCount];
    std::uint32_t slotOfCode[kCodeCapacity + 1];  // see clear
};

}  // namespace lzw
