#pragma once

#include <cstdint>
#include <vector>

#include "HostBitmap.hpp"

namespace host {

// The rows of a bitmap of any format as red, green, blue bytes. 24-bit rows
// are handed out in place; other formats are expanded into one row buffer,
// so a row stays valid until the next call.
class RgbRowSource {
public:
    explicit RgbRowSource(const HostBitmap& bitmap);

    const std::uint8_t* row(std::int32_t y);

private:
    const HostBitmap& bitmap_;
    std::vector<PaletteEntry> palette_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace host
