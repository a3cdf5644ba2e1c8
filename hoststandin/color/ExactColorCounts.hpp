#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Geometry.hpp"
#include "WeightedColor.hpp"

namespace host {

// The distinct colours of an image (or of a sample of its rows) with their
// pixel counts, up to a limit of 524,288: an open-addressing hash table kept
// at most half full, growing with the colours it holds, so that its memory
// follows the image's colours rather than the limit. Colour reduction
// clusters these exact colours rather than histogram cells.
class ExactColorCounts {
public:
    static constexpr std::size_t kMaxColors = std::size_t{1} << 19;

    ExactColorCounts();

    // Counts `count` more pixels of the colour; false (and nothing counted)
    // when it is new and the table already holds kMaxColors colours. Inline,
    // since photographs call it for every pixel.
    bool add(ColorWord color, std::uint32_t count) {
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

    std::size_t size() const { return size_; }
    // Every colour with its count, in the table's order.
    std::vector<WeightedColor> weightedColors() const;

private:
    static constexpr std::size_t kFirstSlotBits = 12;
    // A slot holds the colour above kCountBits bits of count; 0 is empty,
    // since a colour held has a count of at least 1.
    static constexpr int kCountBits = 40;
    static constexpr std::uint64_t kCountMask = (std::uint64_t{1} << kCountBits) - 1;

    std::size_t slotOf(ColorWord color) const {
        // Fibonacci hashing spreads neighbouring colours over the table.
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = (color * 0x9E37'79B1u) >> (32 - slotBits_);
        while (slots_[slot] != 0 && ColorWord(slots_[slot] >> kCountBits) != color) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }
    void grow();

    std::vector<std::uint64_t> slots_;
    std::size_t slotBits_ = kFirstSlotBits;
    std::size_t size_ = 0;
};

}  // namespace host
