#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Geometry.hpp"
#include "GifFilterContract.hpp"
#include "PaletteReadAccess.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

enum class PixelFormat {
    Rgb24,     // three bytes per pixel: red, green, blue
    Palette8,  // one palette index per pixel
    Gray8,     // one intensity byte per pixel; masks: 128 and above is set
    Mono1,     // one bit per pixel, most significant bit first; 1 is set
};

// Conversion codes accepted by HostBitmap::convert.
enum class BitmapConversion : std::int32_t {
    ConvertTo1BitThreshold = 1,
    ConvertTo8BitColors = 6,
    ConvertTo8BitWithTransparentSlot = 9,
};

// The colour that stands for transparent pixels: red 252, green 3, blue 251.
constexpr ColorWord kReservedTransparentColor = 0x00FC03FB;

// The range of the colour budget of an 8-bit conversion, up to GIF's largest
// colour table.
constexpr int kMinReductionColors = 2;
constexpr int kMaxReductionColors = giflimits::kMaxColors;

// A bitmap of the host's graphics model. Copies share their pixels until one
// of them is changed, so handing bitmaps around by value costs no memory.
class HostBitmap {
public:
    HostBitmap();
    HostBitmap(Size size, PixelFormat format);
    // A bitmap that takes over rows already decoded, top row first, each
    // `stride()` bytes long; empty when `pixels` has another length.
    HostBitmap(Size size, PixelFormat format, std::vector<std::uint8_t> pixels);
    HostBitmap(const HostBitmap& other);
    HostBitmap& operator=(const HostBitmap& other);
    HostBitmap(HostBitmap&& other) noexcept;
    HostBitmap& operator=(HostBitmap&& other) noexcept;
    ~HostBitmap();

    bool isEmpty() const;
    Size sizePixels() const;
    PixelFormat pixelFormat() const;
    std::uint16_t bitsPerPixel() const;
    std::size_t stride() const;

    const std::uint8_t* row(std::int32_t y) const;
    // Row for writing; detaches the pixels from any copy first.
    std::uint8_t* mutableRow(std::int32_t y);

    const std::vector<PaletteEntry>& palette() const;
    void setPalette(std::vector<PaletteEntry> palette);

    // Colour of one pixel, whatever the format (masks read as black/white).
    ColorWord pixelColor(std::int32_t x, std::int32_t y) const;

    // Floyd-Steinberg dithering when colours must be reduced; on by default.
    // The choice travels with copies of the bitmap.
    void setDitherOnReduction(bool dither);
    bool ditherOnReduction() const;

    // The most palette entries an 8-bit conversion may use, 256 by default;
    // values outside 2 to 256 are clamped into that range. The reserved
    // transparency entry of ConvertTo8BitWithTransparentSlot counts, so a
    // budget of 16 leaves 15 image colours there. An image with no more
    // colours than the budget allows keeps them exactly. The budget travels
    // with copies of the bitmap.
    void setMaxColorsOnReduction(int maxColors);
    int maxColorsOnReduction() const;

    // Returns false when the conversion cannot be done; the bitmap is then
    // unchanged.
    bool convert(BitmapConversion code);
    // Every pixel whose 1-bit mask pixel is set takes the colour (for palette
    // bitmaps: the palette index nearest to it).
    bool replace(const HostBitmap& mask, ColorWord color);

    // Null for an empty bitmap. The access stays valid until released and
    // the bitmap is not changed while it is held.
    PaletteReadAccess* acquireReadAccess();
    void releaseReadAccess(PaletteReadAccess* access);

private:
    struct Pixels;
    std::shared_ptr<Pixels> pixels_;
    bool ditherOnReduction_ = true;
    int maxColorsOnReduction_ = kMaxReductionColors;
};

}  // namespace host
#pragma GCC visibility pop
