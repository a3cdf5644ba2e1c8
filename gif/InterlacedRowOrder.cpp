/*
 * Works out the source row by arithmetic alone, taking each pass's row count off the position
 * until it falls inside a pass.
 */
#include "InterlacedRowOrder.hpp"

namespace gif {

std::int32_t interlacedRow(std::int32_t y, std::int32_t height) {
    // 64-bit so that 8y cannot overflow for any 32-bit height.
    const std::int64_t h = height;
    const std::int64_t firstPass = y;
    if (8 * firstPass < h) return static_cast<std::int32_t>(8 * firstPass);
    // For height 10 the first pass holds (10 + 7) / 8 = 2 rows, so y = 2 becomes 0 here and yields
    // row 4.
    const std::int64_t secondPass = firstPass - (h + 7) / 8;
    if (8 * secondPass + 4 < h) return static_cast<std::int32_t>(8 * secondPass + 4);
    const std::int64_t thirdPass = secondPass - (h + 3) / 8;
    if (4 * thirdPass + 2 < h) return static_cast<std::int32_t>(4 * thirdPass + 2);
    const std::int64_t fourthPass = thirdPass - (h + 1) / 4;
    return static_cast<std::int32_t>(2 * fourthPass + 1);
}

}  // namespace gif
