#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/Geometry.hpp"

namespace host {

// Exact nearest-colour search over a palette for many lookups. The colour
// cube is cut into cells of 8×8×8; the first lookup in a cell keeps the
// entries that can be nearest to some colour of the cell (those whose least
// distance to the cell does not exceed the smallest greatest distance of any
// entry), and later lookups there compare only those. Entries before
// firstIndex are never chosen; with none after it, every lookup gives 0.
// Ties go to the lower index.
class NearestColorSearch {
public:
    NearestColorSearch(const std::vector<PaletteEntry>& palette, std::size_t firstIndex);

    std::uint8_t nearest(int red, int green, int blue) {
        CellRange& range = cells_[cellOf(red, green, blue)];
        if (!range.filled) fillCell(cellOf(red, green, blue), range);
        if (range.count == 0) return 0;
        const std::uint8_t* candidate = candidates_.data() + range.begin;
        const std::uint8_t* const end = candidate + range.count;
        std::uint8_t best = *candidate;
        int bestDistance = distance(best, red, green, blue);
        for (++candidate; candidate != end; ++candidate) {
            const int candidateDistance = distance(*candidate, red, green, blue);
            if (candidateDistance < bestDistance) {
                bestDistance = candidateDistance;
                best = *candidate;
            }
        }
        return best;
    }

private:
    static constexpr int kCellBits = 5;
    static constexpr int kCellShift = 8 - kCellBits;
    static constexpr std::size_t kCellCount = std::size_t{1} << (3 * kCellBits);

    struct CellRange {
        std::uint32_t begin = 0;
        std::uint16_t count = 0;
        bool filled = false;
    };

    static std::size_t cellOf(int red, int green, int blue) {
        return (std::size_t(red >> kCellShift) << (2 * kCellBits)) |
               (std::size_t(green >> kCellShift) << kCellBits) | std::size_t(blue >> kCellShift);
    }

    int distance(std::uint8_t index, int red, int green, int blue) const {
        const int dr = red_[index] - red;
        const int dg = green_[index] - green;
        const int db = blue_[index] - blue;
        return dr * dr + dg * dg + db * db;
    }

    void fillCell(std::size_t cell, CellRange& range);

    std::size_t firstIndex_;
    std::size_t entryCount_;
    std::vector<int> red_, green_, blue_;
    std::vector<CellRange> cells_;
    std::vector<std::uint8_t> candidates_;
};

}  // namespace host
