/*
 * Turns images into 1-bit masks by a brightness threshold, then uses such masks to paint one
 * colour into RGB and palette images. Copies of a bitmap share their pixel rows until one is
 * written to, so several tests compare row addresses with those of an earlier copy to prove that
 * nothing was written. Contents are checked through pixel colours, or through raw indices where
 * two palette entries look the same.
 */
#include <gtest/gtest.h>

#include "HostBitmap.hpp"

namespace host {
namespace {

// A set bit reads back as white, so this looks at the colour the mask reports and not at the
// stored bit.
bool isSet(const HostBitmap& mask, std::int32_t x, std::int32_t y) {
    return mask.pixelColor(x, y) == 0xFFFFFF;
}

TEST(MaskConversionTest, ThresholdOfEachFormat) {
    // Luminance 127 stays clear, 128 is set.
    HostBitmap gray({4, 1}, PixelFormat::Gray8);
    const std::uint8_t levels[] = {0, 127, 128, 255};
    std::copy(levels, levels + 4, gray.mutableRow(0));

    HostBitmap rgb({4, 1}, PixelFormat::Rgb24);
    // Red, green, grey 127 and grey 128. Red and green have the same plain average, 85, yet only
    // green is expected to be set, so the channels must be weighted by luminance.
    const std::uint8_t colors[] = {255, 0, 0, 0, 255, 0, 127, 127, 127, 128, 128, 128};
    std::copy(colors, colors + 12, rgb.mutableRow(0));

    HostBitmap palette({4, 1}, PixelFormat::Palette8);
    palette.setPalette({{0, 0, 0}, {200, 200, 200}});
    const std::uint8_t indices[] = {0, 1, 9, 1};  // 9: past the palette, black
    std::copy(indices, indices + 4, palette.mutableRow(0));

    // The sources are held by pointer, and each is copied before its conversion, which works in
    // place.
    struct Case {
        const HostBitmap* source;
        bool expected[4];
    };
    const Case cases[] = {{&gray, {false, false, true, true}},
                          {&rgb, {false, true, false, true}},
                          {&palette, {false, true, false, true}}};
    for (const Case& c : cases) {
        HostBitmap mask = *c.source;
        ASSERT_TRUE(mask.convert(BitmapConversion::ConvertTo1BitThreshold));
        ASSERT_EQ(mask.pixelFormat(), PixelFormat::Mono1);
        for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(isSet(mask, x, 0), c.expected[x]) << x;
    }
}

TEST(MaskConversionTest, OneBitMaskStaysAsItIs) {
    HostBitmap mask({12, 2}, PixelFormat::Mono1);
    // 0x90 is 1001 0000 and the highest bit is the leftmost pixel, so in the second byte it sets x
    // = 8 and x = 11.
    mask.mutableRow(1)[1] = 0x90;
    // Copied after the write, so both bitmaps share their rows; equal addresses after the
    // conversion mean that no new pixels were made.
    const HostBitmap original = mask;
    ASSERT_TRUE(mask.convert(BitmapConversion::ConvertTo1BitThreshold));
    EXPECT_EQ(mask.row(0), original.row(0));
    EXPECT_TRUE(isSet(mask, 8, 1));
    EXPECT_TRUE(isSet(mask, 11, 1));
    EXPECT_FALSE(isSet(mask, 9, 1));
}

// Sets the pixels where x + y is odd, relying on a new bitmap starting with all bits clear. For x
// = 9, y = 0 that is byte 1, bit 0x80 >> 1 = 0x40.
HostBitmap checkerMask(Size size) {
    HostBitmap mask(size, PixelFormat::Mono1);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = mask.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            if ((x + y) % 2) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    return mask;
}

// Width 10 makes the mask run into a second byte; unmasked pixels must keep the zero of a new
// image.
TEST(MaskConversionTest, ReplaceSetsMaskedRgbPixels) {
    HostBitmap image({10, 3}, PixelFormat::Rgb24);
    ASSERT_TRUE(image.replace(checkerMask({10, 3}), kReservedTransparentColor));
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 10; ++x) {
            EXPECT_EQ(image.pixelColor(x, y), (x + y) % 2 ? kReservedTransparentColor : 0u);
        }
    }
}

TEST(MaskConversionTest, ReplaceTakesTheNearestPaletteIndex) {
    HostBitmap image({9, 2}, PixelFormat::Palette8);
    // Entry 0 and 2 both hold the colour: the first wins.
    image.setPalette({{252, 3, 251}, {0, 0, 0}, {252, 3, 251}});
    std::fill(image.mutableRow(0), image.mutableRow(0) + 9, 1);
    std::fill(image.mutableRow(1), image.mutableRow(1) + 9, 2);
    // The colour is (250, 5, 250), not in the palette; entry 0 is nearest at a squared distance of
    // 4 + 4 + 1 = 9. Row 1 starts out with index 2, the same colour as entry 0, so only the raw
    // indices show which pixels were replaced.
    ASSERT_TRUE(image.replace(checkerMask({9, 2}), 0xFA05FA));
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 9; ++x) {
            EXPECT_EQ(image.row(y)[x], (x + y) % 2 ? 0 : 1 + y) << x << "," << y;
        }
    }
}

TEST(MaskConversionTest, ReplaceRejectsUnfitMasks) {
    HostBitmap image({4, 4}, PixelFormat::Rgb24);
    const HostBitmap original = image;
    HostBitmap grayMask({4, 4}, PixelFormat::Gray8);
    std::fill(grayMask.mutableRow(0), grayMask.mutableRow(0) + 4, 255);
    // In turn: no pixels at all, the wrong format, one row too few, one column too many. A mask
    // larger than the image is refused as well, so the sizes must match exactly.
    const HostBitmap unfit[] = {HostBitmap(), grayMask, checkerMask({4, 3}), checkerMask({5, 4})};
    for (const HostBitmap& mask : unfit) {
        EXPECT_FALSE(image.replace(mask, 0xFFFFFF));
        EXPECT_EQ(image.row(0), original.row(0)) << "left unchanged and shared";
    }
}

// Empty means a mask of the right size with no bit set: the call succeeds, but must not even
// detach the image from its copy.
TEST(MaskConversionTest, EmptyMaskChangesNothing) {
    HostBitmap image({16, 16}, PixelFormat::Rgb24);
    const HostBitmap original = image;
    ASSERT_TRUE(image.replace(HostBitmap({16, 16}, PixelFormat::Mono1), 0xFFFFFF));
    EXPECT_EQ(image.row(0), original.row(0));
}

}  // namespace
}  // namespace host
