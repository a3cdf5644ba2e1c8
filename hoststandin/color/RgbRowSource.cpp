/*
 * Gives out the rows of a bitmap as red, green, blue bytes. The constructor prepares what the
 * format needs, a row buffer and for palette bitmaps a lookup table, and row() then returns the
 * bitmap's own row or refills that buffer. The bitmap is held by reference, so it must outlive
 * this object.
 */
#include "RgbRowSource.hpp"

#include "MaskBits.hpp"

namespace host {

RgbRowSource::RgbRowSource(const HostBitmap& bitmap) : bitmap_(bitmap) {
    // Rows of this format need no conversion, so buffer_ stays empty and row() must return before
    // writing to it.
    if (bitmap.pixelFormat() == PixelFormat::Rgb24) return;
    buffer_.resize(static_cast<std::size_t>(bitmap.sizePixels().width) * 3);
    if (bitmap.pixelFormat() == PixelFormat::Palette8) {
        // Indices beyond the palette read as black.
        palette_ = bitmap.palette();
        // With 256 entries every byte is a valid index, so row() needs no bounds check.
        palette_.resize(256);
    }
}

const std::uint8_t* RgbRowSource::row(std::int32_t y) {
    const std::uint8_t* pixels = bitmap_.row(y);
    const std::int32_t width = bitmap_.sizePixels().width;
    std::uint8_t* rgb = buffer_.data();
    switch (bitmap_.pixelFormat()) {
        case PixelFormat::Rgb24:
            return pixels;
        case PixelFormat::Palette8:
            for (std::int32_t x = 0; x < width; ++x, rgb += 3) {
                const PaletteEntry entry = palette_[pixels[x]];
                rgb[0] = entry.red;
                rgb[1] = entry.green;
                rgb[2] = entry.blue;
            }
            break;
        case PixelFormat::Gray8:
            for (std::int32_t x = 0; x < width; ++x, rgb += 3) {
                rgb[0] = rgb[1] = rgb[2] = pixels[x];
            }
            break;
        case PixelFormat::Mono1:
            for (std::int32_t x = 0; x < width; ++x, rgb += 3) {
                const bool set = maskBitSet(pixels, x);
                rgb[0] = rgb[1] = rgb[2] = set ? 0xFF : 0x00;
            }
            break;
    }
    return buffer_.data();
}

}  // namespace host
