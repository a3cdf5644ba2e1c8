/*
 * Gives the masked pixels of an RGB bitmap the colour of the first unmasked one and leaves the
 * mask and the visible pixels as they were. One scan finds the colour, a second writes it into a
 * copy of the bitmap. Both rely on the format and size check made before them.
 */
#include "HiddenPixelColor.hpp"

#include <array>
#include <cstring>
#include <optional>

#include "MaskBits.hpp"

namespace cli {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Scans row by row from the top left and stops at the first pixel whose mask bit is clear. Empty
// when no pixel is visible.
std::optional<Rgb> firstVisibleColor(const host::HostBitmap& bitmap, const host::HostBitmap& mask) {
    const host::Size size = bitmap.sizePixels();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* hidden = mask.row(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            if (host::maskBitSet(hidden, x)) continue;
            const std::uint8_t* pixel = bitmap.row(y) + 3 * static_cast<std::size_t>(x);
            return Rgb{pixel[0], pixel[1], pixel[2]};
        }
    }
    return std::nullopt;
}

}  // namespace

host::MaskedBitmap recolorHiddenPixels(const host::MaskedBitmap& image) {
    const host::HostBitmap& mask = image.mask();
    const host::HostBitmap& source = image.bitmap();
    const host::Size size = source.sizePixels();
    if (mask.isEmpty() || source.pixelFormat() != host::PixelFormat::Rgb24 ||
        mask.pixelFormat() != host::PixelFormat::Mono1 || mask.sizePixels().width != size.width ||
        mask.sizePixels().height != size.height) {
        return image;
    }
    // A fully transparent image gets one colour too: black.
    const Rgb fill = firstVisibleColor(source, mask).value_or(Rgb{0, 0, 0});
    host::HostBitmap bitmap = source;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* hidden = mask.row(y);
        std::uint8_t* pixels = nullptr;
        for (std::int32_t x = 0; x < size.width; ++x) {
            if (!host::maskBitSet(hidden, x)) continue;
            // The row is opened for writing at its first hidden pixel, so rows without one are
            // only read. With mask bits 0, 1, 1, 0, bytes 3 to 8 are replaced.
            if (pixels == nullptr) pixels = bitmap.mutableRow(y);
            std::memcpy(pixels + 3 * static_cast<std::size_t>(x), fill.data(), fill.size());
        }
    }
    return host::MaskedBitmap(std::move(bitmap), mask);
}

}  // namespace cli
