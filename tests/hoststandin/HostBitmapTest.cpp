/*
 * Checks a bitmap whose copies share pixels and palette until one of them is changed. Tests
 * compare row addresses to see whether storage is shared, and pixelColor() to see what a pixel
 * holds in each format. Changes come through mutableRow, setPalette, convert and replace, and none
 * of them may show in another copy. Sizes that hold no pixels give an empty bitmap, which hands
 * out null rows and refuses conversions.
 */
#include <gtest/gtest.h>

#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"

namespace host {
namespace {

// Sets only the first byte of each pixel, the red one: 10 in the two left columns and 200 in the
// two right ones. Green and blue keep the 0 of new pixels.
HostBitmap twoColorImage() {
    HostBitmap image({4, 3}, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < 3; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        for (std::int32_t x = 0; x < 4; ++x) row[3 * x] = x < 2 ? 10 : 200;
    }
    return image;
}

TEST(HostBitmapTest, EmptyBitmaps) {
    const Size sizes[] = {{0, 0}, {0, 5}, {5, 0}, {-1, 3}, {3, -1}};
    for (const Size size : sizes) {
        // A negative side counts as empty too, not as an error.
        HostBitmap bitmap(size, PixelFormat::Rgb24);
        EXPECT_TRUE(bitmap.isEmpty());
        EXPECT_EQ(bitmap.bitsPerPixel(), 0);
        EXPECT_EQ(bitmap.acquireReadAccess(), nullptr);
        EXPECT_EQ(bitmap.row(0), nullptr);
        EXPECT_EQ(bitmap.mutableRow(0), nullptr);
        for (auto code :
             {BitmapConversion::ConvertTo1BitThreshold, BitmapConversion::ConvertTo8BitColors,
              BitmapConversion::ConvertTo8BitWithTransparentSlot}) {
            EXPECT_FALSE(bitmap.convert(code));
        }
        EXPECT_FALSE(bitmap.replace(HostBitmap(size, PixelFormat::Mono1), 0));
    }
    EXPECT_FALSE(HostBitmap().convert(static_cast<BitmapConversion>(2)));
}

TEST(HostBitmapTest, LayoutOfEachFormat) {
    struct Case {
        PixelFormat format;
        std::uint16_t bitsPerPixel;
        std::size_t stride;
    };
    // Rows are packed to whole bytes without further padding: 11 pixels take 11 * 3 = 33 bytes in
    // Rgb24, and 11 bits take 2 bytes in Mono1.
    const Case cases[] = {{PixelFormat::Rgb24, 24, 33},
                          {PixelFormat::Palette8, 8, 11},
                          {PixelFormat::Gray8, 8, 11},
                          {PixelFormat::Mono1, 1, 2}};
    for (const Case& c : cases) {
        const HostBitmap bitmap({11, 2}, c.format);
        EXPECT_EQ(bitmap.bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(bitmap.stride(), c.stride);
        EXPECT_EQ(bitmap.row(1) - bitmap.row(0), std::ptrdiff_t(c.stride));
        EXPECT_EQ(bitmap.pixelColor(10, 1), 0u) << "new pixels are black";
    }
}

TEST(HostBitmapTest, CopiesShareUntilOneChanges) {
    HostBitmap original = twoColorImage();
    HostBitmap copy = original;
    EXPECT_EQ(copy.row(0), original.row(0));

    // Asking for a writable row is what separates the copy from the original, so take the row from
    // the bitmap you mean to change.
    copy.mutableRow(1)[0] = 99;
    EXPECT_NE(copy.row(0), original.row(0));
    EXPECT_EQ(redOf(original.pixelColor(0, 1)), 10);
    EXPECT_EQ(redOf(copy.pixelColor(0, 1)), 99);
}

TEST(HostBitmapTest, ConvertingOrReplacingACopyLeavesTheOriginal) {
    const HostBitmap original = twoColorImage();
    const std::uint8_t* originalPixels = original.row(0);

    HostBitmap converted = original;
    ASSERT_TRUE(converted.convert(BitmapConversion::ConvertTo8BitColors));
    EXPECT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
    EXPECT_EQ(original.pixelFormat(), PixelFormat::Rgb24);

    HostBitmap replaced = original;
    HostBitmap mask({4, 3}, PixelFormat::Mono1);
    // The top bit of a byte is its leftmost pixel, so only (0, 0) is set in the mask and takes the
    // new colour.
    mask.mutableRow(0)[0] = 0x80;
    ASSERT_TRUE(replaced.replace(mask, 0x123456));
    EXPECT_EQ(replaced.pixelColor(0, 0), 0x123456u);
    EXPECT_EQ(original.pixelColor(0, 0), makeColor(10, 0, 0));
    // The original still has its first storage: the copies moved away from it, not the other way
    // round.
    EXPECT_EQ(original.row(0), originalPixels);
}

TEST(HostBitmapTest, PaletteIsCopiedOnWriteToo) {
    HostBitmap original({1, 1}, PixelFormat::Palette8);
    // The only pixel is new and so has index 0, which selects this single entry.
    original.setPalette({{1, 2, 3}});
    HostBitmap copy = original;
    copy.setPalette({{4, 5, 6}});
    EXPECT_EQ(original.pixelColor(0, 0), makeColor(1, 2, 3));
    EXPECT_EQ(copy.pixelColor(0, 0), makeColor(4, 5, 6));
}

TEST(HostBitmapTest, DitherChoiceTravelsWithCopiesAndConversions) {
    HostBitmap image = testing::makePhotoLikeImage({64, 48}, 3);
    EXPECT_TRUE(image.ditherOnReduction());
    image.setDitherOnReduction(false);
    HostBitmap copy = image;
    EXPECT_FALSE(copy.ditherOnReduction());
    ASSERT_TRUE(copy.convert(BitmapConversion::ConvertTo8BitColors));
    EXPECT_FALSE(copy.ditherOnReduction());
}

TEST(HostBitmapTest, MovedFromBitmapIsEmpty) {
    // Moving out must leave a bitmap that can still be asked whether it is empty.
    HostBitmap source = twoColorImage();
    HostBitmap target = std::move(source);
    EXPECT_FALSE(target.isEmpty());
    EXPECT_TRUE(source.isEmpty());  // NOLINT(bugprone-use-after-move)
}

TEST(HostBitmapTest, PixelColorOfEachFormat) {
    HostBitmap gray({2, 1}, PixelFormat::Gray8);
    gray.mutableRow(0)[1] = 77;
    EXPECT_EQ(gray.pixelColor(1, 0), makeColor(77, 77, 77));

    // Nine pixels need two bytes a row. Pixel 8 is the top bit of the second byte, and pixel 7 is
    // the lowest bit of the first, next to it but in another byte.
    HostBitmap mono({9, 1}, PixelFormat::Mono1);
    mono.mutableRow(0)[1] = 0x80;
    EXPECT_EQ(mono.pixelColor(8, 0), 0xFFFFFFu);
    EXPECT_EQ(mono.pixelColor(7, 0), 0u);

    HostBitmap palette({2, 1}, PixelFormat::Palette8);
    palette.setPalette({{9, 8, 7}});
    palette.mutableRow(0)[1] = 5;  // past the palette
    EXPECT_EQ(palette.pixelColor(0, 0), makeColor(9, 8, 7));
    // An index without a palette entry reads as black, as does a position outside the bitmap, so
    // neither reads out of bounds.
    EXPECT_EQ(palette.pixelColor(1, 0), 0u);
    EXPECT_EQ(palette.pixelColor(2, 0), 0u) << "outside the bitmap";
    EXPECT_EQ(palette.pixelColor(-1, 0), 0u);
}

}  // namespace
}  // namespace host
