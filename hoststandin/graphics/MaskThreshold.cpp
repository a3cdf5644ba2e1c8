/*
 * Turns a bitmap into a 1-bit mask by reading it row by row as RGB and comparing each pixel's
 * luminance with a threshold.
 */
#include "MaskThreshold.hpp"

#include "Luminance.hpp"
#include "MaskBits.hpp"
#include "RgbRowSource.hpp"

namespace host {

HostBitmap thresholdToMask(const HostBitmap& source) {
    if (source.isEmpty()) return HostBitmap();
    if (source.pixelFormat() == PixelFormat::Mono1) return source;
    const Size size = source.sizePixels();
    HostBitmap mask(size, PixelFormat::Mono1);
    RgbRowSource rows(source);
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* rgb = rows.row(y);
        std::uint8_t* bits = mask.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
            // The threshold itself counts as set. Darker pixels are not written and keep the value
            // the new bitmap started with.
            if (luminanceOf(rgb[0], rgb[1], rgb[2]) >= kMaskThreshold) {
                setMaskBit(bits, x);
            }
        }
    }
    return mask;
}

}  // namespace host
