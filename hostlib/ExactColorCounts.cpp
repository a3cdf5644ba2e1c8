/*
 * Tallies pixels per exact colour in two parallel arrays that share a slot number: add finds or
 * claims a slot by linear probing, and weightedColors walks the slots in order, skipping empty
 * ones.
 */
#include "hostlib/ExactColorCounts.hpp"

namespace host {

ExactColorCounts::ExactColorCounts()
    : slotColors_(kSlotCount, kEmptySlot), slotCounts_(kSlotCount, 0) {}

bool ExactColorCounts::add(ColorWord color, std::uint32_t count) {
    // Fibonacci hashing spreads neighbouring colours over the table.
    std::size_t slot = (color * 0x9E37'79B1u) >> (32 - kSlotBits);
    // The probe always ends, since kMaxColors leaves at least half the slots empty.
    while (slotColors_[slot] != color) {
        if (slotColors_[slot] == kEmptySlot) {
            // Reached only for a new colour, so a full table still counts colours it already
            // holds.
            if (size_ == kMaxColors) return false;
            slotColors_[slot] = color;
            ++size_;
            break;
        }
        slot = (slot + 1) & (kSlotCount - 1);
    }
    slotCounts_[slot] += count;
    return true;
}

std::vector<WeightedColor> ExactColorCounts::weightedColors() const {
    std::vector<WeightedColor> colors;
    colors.reserve(size_);
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const ColorWord color = slotColors_[slot];
        if (color == kEmptySlot) continue;
        colors.push_back({float(redOf(color)), float(greenOf(color)), float(blueOf(color)),
                          float(slotCounts_[slot])});
    }
    return colors;
}

}  // namespace host
