#pragma once

#include <cstdint>
#include <vector>

#include "Geometry.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Row format codes reported by a read access. Bit 31 marks a flag the
// reader may ignore.
constexpr std::uint32_t kRowFormatFlagMask = 0x8000'0000;
constexpr std::uint32_t kRowFormatOneBitMsb = 0x01;
constexpr std::uint32_t kRowFormatEightBitPalette = 0x10;
constexpr std::uint32_t kRowFormatEightBitGray = 0x11;
constexpr std::uint32_t kRowFormatTwentyFourBitRgb = 0x18;

class HostBitmap;

// Read access to the pixels and palette of a HostBitmap. Rows point into the
// bitmap's own memory; nothing is copied.
class PaletteReadAccess {
public:
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::uint16_t bitsPerPixel() const { return bitsPerPixel_; }

    std::uint16_t paletteEntryCount() const {
        return static_cast<std::uint16_t>(palette_ ? palette_->size() : 0);
    }
    const PaletteEntry* paletteEntries() const {
        return palette_ && !palette_->empty() ? palette_->data() : nullptr;
    }
    bool hasPalette() const { return paletteEntryCount() != 0 && paletteEntries() != nullptr; }

    std::uint32_t rowFormat() const { return rowFormat_; }
    // Row y counted from the top.
    const std::uint8_t* row(std::int32_t y) const { return pixels_ + std::size_t(y) * stride_; }
    std::uint8_t pixelIndex(std::int32_t y, std::int32_t x) const;

    // Index of the palette entry with the least squared RGB distance to the
    // colour; the first such index on ties, 0 without a palette.
    std::uint8_t nearestPaletteIndex(ColorWord color) const;

private:
    friend class HostBitmap;
    PaletteReadAccess() = default;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint16_t bitsPerPixel_ = 0;
    std::uint32_t rowFormat_ = 0;
    std::size_t stride_ = 0;
    const std::uint8_t* pixels_ = nullptr;
    const std::vector<PaletteEntry>* palette_ = nullptr;
};

}  // namespace host
#pragma GCC visibility pop
