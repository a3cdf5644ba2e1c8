/*
 * Doubles the hash table when add needs room and unpacks its slots into weighted colours.
 */
#include "ExactColorCounts.hpp"

namespace host {

ExactColorCounts::ExactColorCounts() : slots_(std::size_t{1} << kFirstSlotBits, 0) {}

void ExactColorCounts::grow() {
    std::vector<std::uint64_t> old(std::size_t{1} << (slotBits_ + 1), 0);
    old.swap(slots_);
    // Must precede the reinsertion: slotOf takes its shift from slotBits_ and its mask from
    // slots_, so both must already describe the larger, empty table.
    ++slotBits_;
    for (const std::uint64_t held : old) {
        if (held != 0) slots_[slotOf(ColorWord(held >> kCountBits))] = held;
    }
}

std::vector<WeightedColor> ExactColorCounts::weightedColors() const {
    std::vector<WeightedColor> colors;
    colors.reserve(size_);
    for (const std::uint64_t held : slots_) {
        if (held == 0) continue;
        const ColorWord color = ColorWord(held >> kCountBits);
        colors.push_back({float(redOf(color)), float(greenOf(color)), float(blueOf(color)),
                          float(held & kCountMask)});
    }
    return colors;
}

}  // namespace host
