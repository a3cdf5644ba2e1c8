#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Geometry.hpp"
#include "NearestColorSearch.hpp"

namespace host {

// The nearest entries of colours looked up before, in a direct-mapped table
// in front of a search that compares every entry (a few hundred
// instructions a lookup): a small photograph repeats most of its colours
// (a 64×64 camera crop has 600 to 4,000 distinct ones in its 4,096 pixels),
// and a repeat then costs a hash and a compare. A colour whose slot holds
// another is looked up again and takes the slot, so every answer is the
// search's own. One memo serves one thread.
class NearestEntryMemo {
public:
    // A slot for each of about this many lookups, within the table's bounds.
    NearestEntryMemo(NearestColorSearch& search, std::size_t lookups)
        : search_(search), shift_(kHashBits - slotBitsFor(lookups)) {
        colors_.assign(std::size_t{1} << (kHashBits - shift_), kEmptySlot);
        indices_.resize(colors_.size());
    }

    std::uint8_t nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const ColorWord color = makeColor(red, green, blue);
        // Fibonacci hashing spreads neighbouring colours over the table.
        const std::size_t slot = std::uint32_t(color * kFibonacciFactor) >> shift_;
        if (colors_[slot] != color) {
            colors_[slot] = color;
            indices_[slot] = search_.nearest(red, green, blue);
        }
        return indices_[slot];
    }

private:
    static constexpr int kHashBits = 32;
    static constexpr std::uint32_t kFibonacciFactor = 0x9E37'79B1u;
    // From 256 slots to 16,384 (80 KiB): more would cost more to clear and
    // fault in than a 256×256 image's repeats save.
    static constexpr int kMinSlotBits = 8;
    static constexpr int kMaxSlotBits = 14;
    // Colours are 24-bit, so this word never is one.
    static constexpr ColorWord kEmptySlot = 0xFFFF'FFFF;

    static int slotBitsFor(std::size_t lookups) {
        int bits = kMinSlotBits;
        while (bits < kMaxSlotBits && (std::size_t{1} << bits) < lookups) ++bits;
        return bits;
    }

    NearestColorSearch& search_;
    int shift_;
    std::vector<ColorWord> colors_;
    std::vector<std::uint8_t> indices_;
};

}  // namespace host
