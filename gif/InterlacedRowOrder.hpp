#pragma once

#include <cstdint>

namespace gif {

// The source row that goes out as the y-th row of an interlaced image of
// `height` rows: every eighth row from 0, every eighth from 4, every fourth
// from 2, then every second from 1.
std::int32_t interlacedRow(std::int32_t y, std::int32_t height);

}  // namespace gif
