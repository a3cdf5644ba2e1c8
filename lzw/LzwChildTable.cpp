#include "LzwChildTable.hpp"

#include <algorithm>

namespace lzw {

LzwChildTable::LzwChildTable(std::uint32_t rootCount)
    : children(new std::uint16_t[static_cast<std::size_t>(kMaxValues) * kRowLength]),
      slotOfCode(new std::uint32_t[kCodeCapacity]) {
    prepareRoots(rootCount);
}

void LzwChildTable::prepareRoots(std::uint32_t rootCount) {
    const std::uint32_t end = std::min(std::max(rootCount, kMaxValues), kCodeCapacity);
    if (end > readyColumns) prepareColumns(end);
}

void LzwChildTable::prepareMoreCodes() {
    prepareColumns(std::min(readyColumns + kColumnBlock, kCodeCapacity));
}

void LzwChildTable::prepareColumns(std::uint32_t end) {
    for (std::uint32_t value = 0; value < kMaxValues; ++value) {
        std::uint16_t* const row = children.get() + static_cast<std::size_t>(value) * kRowLength;
        std::fill(row + readyColumns, row + end, kNoChild);
    }
    readyColumns = end;
}

void LzwChildTable::clear(std::uint32_t first, std::uint32_t end) {
    std::uint16_t* const table = children.get();
    for (std::uint32_t code = first; code < end; ++code) table[slotOfCode[code]] = kNoChild;
}

}  // namespace lzw
