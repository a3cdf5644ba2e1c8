#pragma once

#include <cstdint>
#include <memory>

#include "GifFilterContract.hpp"

namespace lzw {

// The links of the LZW string table from a stream's second table on. Code c
// stands for the string of its parent c' followed by one index v; c sits in
// a direct table at the slot (v, c'), so finding a child is one load instead
// of a walk through a child list.
//
// Slots are grouped by index value: a run of one colour walks the slots of
// one row, which stay in cache. Rows are a little longer than 4,096 codes, so
// that the same code in different rows does not fall into the same cache
// sets. 256 rows of 4,160 slots of 2 bytes take 2.03 MiB, the slot of each
// assigned code 16 KiB more.
//
// Nothing is zeroed in bulk: columns are prepared in blocks as codes get
// assigned, so a frame that fills a table or two does not pay for all of it.
// Every row and the columns of all byte values are ready from the start, so
// even an index above the stream's pixel width finds only codes of the table.
// A clear empties only the slots its codes used, listed by code.
class LzwChildTable {
public:
    static constexpr std::uint32_t kCodeCapacity = giflimits::kMaxCodes;
    // Code 0 is a root, never a child, so it marks an empty slot.
    static constexpr std::uint16_t kNoChild = 0;

    // Codes below rootCount, and at least every byte value, are ready to be
    // parents.
    explicit LzwChildTable(std::uint32_t rootCount);

    static std::uint32_t slot(std::uint32_t code, std::uint32_t value) {
        return value * kRowLength + code;
    }

    std::uint16_t* slots() { return children.get(); }
    std::uint32_t* slotsByCode() { return slotOfCode.get(); }

    // Codes below this may be parents; readyCodes() == kCodeCapacity once
    // every code is.
    std::uint32_t readyCodes() const { return readyColumns; }
    // Prepares the next block of codes.
    void prepareMoreCodes();

    // Empties the slots of the codes first to end - 1, which must be the
    // codes assigned since the last clear.
    void clear(std::uint32_t first, std::uint32_t end);

private:
    static constexpr std::uint32_t kMaxValues = 256;
    static constexpr std::uint32_t kRowSkew = 64;
    static constexpr std::uint32_t kRowLength = kCodeCapacity + kRowSkew;
    static constexpr std::uint32_t kColumnBlock = 256;

    void prepareColumns(std::uint32_t end);

    std::unique_ptr<std::uint16_t[]> children;
    std::unique_ptr<std::uint32_t[]> slotOfCode;
    std::uint32_t readyColumns = 0;
};

}  // namespace lzw
