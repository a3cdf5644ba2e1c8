#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Geometry.hpp"
#include "GifFilterContract.hpp"

namespace host {

// The distinct colours of an image, in the order they first appear, up to a
// limit of at most GIF's 256: an open-addressing hash table kept at most a
// quarter full.
class DistinctColorTable {
public:
    explicit DistinctColorTable(std::size_t limit);

    // Adds the colour if it is new; false when that would exceed the limit.
    bool add(ColorWord color);
    // Position of a colour that was added, in first-appearance order.
    std::uint8_t indexOf(ColorWord color) const;
    // add and indexOf in one look-up: the colour's position, or nothing
    // when adding it would exceed the limit.
    std::optional<std::uint8_t> addedIndexOf(ColorWord color);

    const std::vector<ColorWord>& colors() const { return colors_; }

private:
    static constexpr std::size_t kSlotBits = 10;
    static constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
    // Colours are 24-bit, so this word never is one.
    static constexpr ColorWord kEmptySlot = 0xFFFF'FFFF;

    std::size_t slotOf(ColorWord color) const;

    std::size_t limit_;
    std::vector<ColorWord> slotColors_;
    std::vector<std::uint8_t> slotIndices_;
    std::vector<ColorWord> colors_;
};

}  // namespace host
