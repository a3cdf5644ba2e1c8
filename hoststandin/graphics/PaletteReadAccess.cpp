/*
 * Looks up palette indexes for single pixels and for colours, reducing each row format to one
 * 8-bit index.
 */
#include "PaletteReadAccess.hpp"

#include "MaskBits.hpp"
#include "NearestPaletteIndex.hpp"

namespace host {

namespace {
// Stands in when palette_ is null, so the search gets an empty palette instead of a null
// dereference.
const std::vector<PaletteEntry> kNoPalette;
}  // namespace

std::uint8_t PaletteReadAccess::pixelIndex(std::int32_t y, std::int32_t x) const {
    // Outside the bitmap the answer is 0, which a caller cannot tell from a real index 0.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const std::uint8_t* pixels = row(y);
    switch (rowFormat_ & ~kRowFormatFlagMask) {
        case kRowFormatEightBitPalette:
        case kRowFormatEightBitGray:
            return pixels[x];
        case kRowFormatOneBitMsb:
            return maskBitSet(pixels, x) ? 1 : 0;
        case kRowFormatTwentyFourBitRgb: {
            const std::uint8_t* rgb = pixels + std::size_t(x) * 3;
            // The host:: prefix is needed: inside the class the plain name finds the one-argument
            // member, which hides the free function.
            return host::nearestPaletteIndex(palette_ ? *palette_ : kNoPalette,
                                             makeColor(rgb[0], rgb[1], rgb[2]));
        }
        default:
            return 0;
    }
}

std::uint8_t PaletteReadAccess::nearestPaletteIndex(ColorWord color) const {
    return host::nearestPaletteIndex(palette_ ? *palette_ : kNoPalette, color);
}

}  // namespace host
