#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/Geometry.hpp"
#include "hostlib/WeightedColor.hpp"

namespace host {

// The distinct colours of an image (or of a sample of its rows) with their
// pixel counts, up to a limit of 524,288: an open-addressing hash table kept
// at most half full. Colour reduction clusters these exact colours rather
// than histogram cells.
class ExactColorCounts {
public:
    static constexpr std::size_t kMaxColors = std::size_t{1} << 19;

    ExactColorCounts();

    // Counts `count` more pixels of the colour; false (and nothing counted)
    // when it is new and the table already holds kMaxColors colours.
    bool add(ColorWord color, std::uint32_t count);

    std::size_t size() const { return size_; }
    // Every colour with its count, in the table's order.
    std::vector<WeightedColor> weightedColors() const;

private:
    static constexpr std::size_t kSlotBits = 20;
    static constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
    // Colours are 24-bit, so this word never is one.
    static constexpr ColorWord kEmptySlot = 0xFFFF'FFFF;

    std::vector<ColorWord> slotColors_;
    std::vector<std::uint64_t> slotCounts_;
    std::size_t size_ = 0;
};

}  // namespace host
