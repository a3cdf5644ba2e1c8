#include "ExactColorCounts.hpp"

namespace host {

ExactColorCounts::ExactColorCounts() : slots_(std::size_t{1} << kFirstSlotBits, 0) {}

std::size_t ExactColorCounts::slotOf(ColorWord color) const {
    // Fibonacci hashing spreads neighbouring colours over the table.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = (color * 0x9E37'79B1u) >> (32 - slotBits_);
    while (slots_[slot] != 0 && ColorWord(slots_[slot] >> kCountBits) != color) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void ExactColorCounts::grow() {
    std::vector<std::uint64_t> old(std::size_t{1} << (slotBits_ + 1), 0);
    old.swap(slots_);
    ++slotBits_;
    for (const std::uint64_t held : old) {
        if (held != 0) slots_[slotOf(ColorWord(held >> kCountBits))] = held;
    }
}

bool ExactColorCounts::add(ColorWord color, std::uint32_t count) {
    std::size_t slot = slotOf(color);
    if (slots_[slot] == 0) {
        if (size_ == kMaxColors) return false;
        // Kept at most half full.
        if (2 * (size_ + 1) > slots_.size()) {
            grow();
            slot = slotOf(color);
        }
        slots_[slot] = std::uint64_t(color) << kCountBits;
        ++size_;
    }
    slots_[slot] += count;
    return true;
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
