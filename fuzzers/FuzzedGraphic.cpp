/*
 * Turns fuzz input into a graphic: a plain bitmap, a masked bitmap or an animation, sometimes with
 * a preferred size. Pixel data is kept well formed, while sizes, positions, delays and masks may
 * be empty, mismatched or beyond what GIF can hold. Each helper draws from the same provider in a
 * fixed order, so the same input gives the same graphic. When the input runs out, the provider
 * returns the lowest value of each range, so building still ends.
 */
#include "FuzzedGraphic.hpp"

#include <limits>

namespace fuzz {

namespace {

constexpr std::int32_t kMaxBitmapSide = 48;
// 69,632, a little above the 65,535 that a 16-bit GIF field holds.
constexpr std::int32_t kBeyondGifField = 0x11000;
constexpr std::size_t kMaxFrames = 6;
constexpr std::int32_t kMaxDotsPerInch = 10000;
// Units are drawn from 0 up to this one, so a unit numbered above Pixel would not be tried.
constexpr std::int32_t kLargestMapUnit = static_cast<std::int32_t>(host::MapUnit::Pixel);

const host::PixelFormat kFormats[] = {host::PixelFormat::Rgb24, host::PixelFormat::Palette8,
                                      host::PixelFormat::Gray8, host::PixelFormat::Mono1};

// The bytes that a row's pixels fill, without padding: 9 pixels take 27 bytes as Rgb24, 2 as Mono1
// and 9 in the other formats.
std::size_t rowBytes(host::PixelFormat format, std::int32_t width) {
    const auto pixels = static_cast<std::size_t>(width);
    switch (format) {
        case host::PixelFormat::Rgb24:
            return 3 * pixels;
        case host::PixelFormat::Mono1:
            return (pixels + 7) / 8;
        case host::PixelFormat::Palette8:
        case host::PixelFormat::Gray8:
            break;
    }
    return pixels;
}

// Palette indices stay within the palette, as in any bitmap the host makes.
host::HostBitmap consumeBitmap(FuzzedDataProvider& input, host::PixelFormat format,
                               host::Size size) {
    // One side of 0 is enough for an empty bitmap, which takes no further input.
    if (size.width == 0 || size.height == 0) return host::HostBitmap();
    host::HostBitmap bitmap(size, format);
    std::size_t paletteSize = 0;
    if (format == host::PixelFormat::Palette8) {
        // At least one entry, as the indices are later taken modulo this size.
        paletteSize = input.ConsumeIntegralInRange<std::size_t>(1, 256);
        std::vector<host::PaletteEntry> palette(paletteSize);
        for (host::PaletteEntry& entry : palette) {
            // Braces fix the order of evaluation from left to right, so the bytes always land in
            // the same fields.
            entry = {input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>(),
                     input.ConsumeIntegral<std::uint8_t>()};
        }
        bitmap.setPalette(std::move(palette));
    }
    const std::size_t length = rowBytes(format, size.width);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::vector<std::uint8_t> row = input.ConsumeBytes<std::uint8_t>(length);
        // The provider returns fewer bytes once the input runs short; the rest of the row becomes
        // 0, and the copy below finds its full length.
        row.resize(length);
        if (paletteSize != 0) {
            // With 10 entries, a byte of 25 becomes index 5.
            for (std::uint8_t& index : row) index = static_cast<std::uint8_t>(index % paletteSize);
        }
        std::copy(row.begin(), row.end(), bitmap.mutableRow(y));
    }
    bitmap.setDitherOnReduction(input.ConsumeBool());
    return bitmap;
}

host::Size consumeSize(FuzzedDataProvider& input) {
    return {input.ConsumeIntegralInRange<std::int32_t>(0, kMaxBitmapSide),
            input.ConsumeIntegralInRange<std::int32_t>(0, kMaxBitmapSide)};
}

// Returns a bitmap without a mask when masked is false, and on some inputs when it is true. A mask
// may have any of the formats, not just one bit per pixel.
host::MaskedBitmap consumeMaskedBitmap(FuzzedDataProvider& input, bool masked) {
    const host::Size size = consumeSize(input);
    host::HostBitmap bitmap = consumeBitmap(input, input.PickValueInArray(kFormats), size);
    if (!masked || !input.ConsumeBool()) return host::MaskedBitmap(std::move(bitmap));
    // Usually a mask of the bitmap's size, sometimes of another.
    const host::Size maskSize = input.ConsumeBool() ? consumeSize(input) : size;
    host::HostBitmap mask = consumeBitmap(input, input.PickValueInArray(kFormats), maskSize);
    return host::MaskedBitmap(std::move(bitmap), std::move(mask));
}

// Mixes four kinds of value, since a plain 32-bit draw would seldom hit the interesting ones: 0, a
// place within bitmap size, one around the limits of GIF's fields, negative ones included, and any
// integer.
std::int32_t consumeCoordinate(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return 0;
        case 1:
            return input.ConsumeIntegralInRange<std::int32_t>(0, kMaxBitmapSide);
        case 2:
            return input.ConsumeIntegralInRange<std::int32_t>(-kBeyondGifField, kBeyondGifField);
        default:
            return input.ConsumeIntegral<std::int32_t>();
    }
}

host::HostAnimation consumeAnimation(FuzzedDataProvider& input) {
    host::HostAnimation animation;
    // Drawn apart from the frames, so frames may lie partly or wholly outside the display area.
    animation.displaySize = {consumeCoordinate(input), consumeCoordinate(input)};
    animation.loopCount = input.ConsumeIntegral<std::uint16_t>();
    const std::size_t frameCount = input.ConsumeIntegralInRange<std::size_t>(0, kMaxFrames);
    for (std::size_t i = 0; i < frameCount; ++i) {
        host::AnimationFrame frame;
        frame.bitmap = consumeMaskedBitmap(input, true);
        frame.position = {consumeCoordinate(input), consumeCoordinate(input)};
        frame.waitTime = input.ConsumeIntegral<std::int32_t>();
        // Goes one past 0 to 3 at either end.
        frame.disposal = input.ConsumeIntegralInRange<std::int32_t>(-1, 4);
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}

host::HostGraphic consumeContent(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return host::HostGraphic(consumeMaskedBitmap(input, false).bitmap());
        case 1:
            return host::HostGraphic(consumeMaskedBitmap(input, true));
        default:
            return host::HostGraphic(consumeAnimation(input));
    }
}

}  // namespace

// The content is drawn first, then perhaps a preferred size, whose sides may be zero or negative;
// only the resolution is kept at 1 or more.
host::HostGraphic consumeGraphic(FuzzedDataProvider& input) {
    host::HostGraphic graphic = consumeContent(input);
    if (input.ConsumeBool()) {
        const host::MapMode mode{
            static_cast<host::MapUnit>(input.ConsumeIntegralInRange(0, kLargestMapUnit)),
            input.ConsumeIntegralInRange<std::int32_t>(1, kMaxDotsPerInch)};
        graphic.setPreferredSize(
            {input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>()}, mode);
    }
    return graphic;
}

}  // namespace fuzz
