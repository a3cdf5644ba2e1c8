/*
 * Numbers colours by first appearance through linear probing over two parallel arrays, one for
 * colours and one for their positions. Both adding methods and indexOf rely on slotOf, which
 * yields either the colour's slot or the empty one where it belongs.
 */
#include "DistinctColorTable.hpp"

#include <algorithm>

namespace host {

DistinctColorTable::DistinctColorTable(std::size_t limit)
    : limit_(std::min(limit, std::size_t{giflimits::kMaxColors})),
      slotColors_(kSlotCount, kEmptySlot),
      slotIndices_(kSlotCount, 0) {
    colors_.reserve(limit_);
}

std::size_t DistinctColorTable::slotOf(ColorWord color) const {
    // Fibonacci hashing spreads neighbouring colours over the table.
    std::size_t slot = (color * 0x9E37'79B1u) >> (32 - kSlotBits);
    // Ends because the colour limit always leaves empty slots.
    while (slotColors_[slot] != kEmptySlot && slotColors_[slot] != color) {
        slot = (slot + 1) & (kSlotCount - 1);
    }
    return slot;
}

bool DistinctColorTable::add(ColorWord color) {
    const std::size_t slot = slotOf(color);
    if (slotColors_[slot] == color) return true;
    // Tested after the match, so a full table still accepts colours it holds.
    if (colors_.size() == limit_) return false;
    slotColors_[slot] = color;
    slotIndices_[slot] = static_cast<std::uint8_t>(colors_.size());
    colors_.push_back(color);
    return true;
}

std::optional<std::uint8_t> DistinctColorTable::addedIndexOf(ColorWord color) {
    const std::size_t slot = slotOf(color);
    if (slotColors_[slot] == color) return slotIndices_[slot];
    if (colors_.size() == limit_) return std::nullopt;
    slotColors_[slot] = color;
    slotIndices_[slot] = static_cast<std::uint8_t>(colors_.size());
    colors_.push_back(color);
    return slotIndices_[slot];
}

std::uint8_t DistinctColorTable::indexOf(ColorWord color) const {
    // A colour never added lands on an empty slot and reads 0, like the first colour.
    return slotIndices_[slotOf(color)];
}

}  // namespace host
