/*
 * These tests take read accesses from small bitmaps and check what they report: size, row format,
 * palette, row addresses, pixel indices and nearest entries. Most hold the access in a guard that
 * returns it to its bitmap at the end of the scope. The last test acquires and releases by hand,
 * to control the order in which two accesses end.
 */
#include <gtest/gtest.h>

#include "HostBitmap.hpp"

namespace host {
namespace {

// Holds a read access and gives it back.
class ReadAccess {
public:
    // The guard keeps a reference, so the bitmap must outlive it; declaring the bitmap first
    // ensures that.
    explicit ReadAccess(HostBitmap& bitmap)
        : bitmap_(bitmap), access_(bitmap.acquireReadAccess()) {}
    ~ReadAccess() { bitmap_.releaseReadAccess(access_); }
    // A copy would release the same access a second time.
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;

    const PaletteReadAccess* operator->() const { return access_; }
    // Lets a test assert that an access was obtained before using it through the arrow.
    explicit operator bool() const { return access_ != nullptr; }

private:
    HostBitmap& bitmap_;
    PaletteReadAccess* access_;
};

TEST(PaletteReadAccessTest, PaletteRowsPointIntoTheBitmap) {
    HostBitmap bitmap({5, 3}, PixelFormat::Palette8);
    bitmap.setPalette({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
    bitmap.mutableRow(2)[4] = 2;
    ReadAccess access(bitmap);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->width(), 5);
    EXPECT_EQ(access->height(), 3);
    EXPECT_EQ(access->bitsPerPixel(), 8);
    EXPECT_EQ(access->rowFormat(), kRowFormatEightBitPalette);
    EXPECT_TRUE(access->hasPalette());
    EXPECT_EQ(access->paletteEntryCount(), 3);
    for (std::int32_t y = 0; y < 3; ++y) EXPECT_EQ(access->row(y), bitmap.row(y));
    // pixelIndex takes the row first and then the column, the reverse of pixelColor's x and y. Row
    // 3 below is just past the last row and reads as 0.
    EXPECT_EQ(access->pixelIndex(2, 4), 2);
    EXPECT_EQ(access->pixelIndex(3, 0), 0) << "outside the bitmap";
}

TEST(PaletteReadAccessTest, FormatsAndPixelIndices) {
    struct Case {
        PixelFormat format;
        std::uint32_t rowFormat;
        std::uint16_t bitsPerPixel;
    };
    const Case cases[] = {{PixelFormat::Rgb24, kRowFormatTwentyFourBitRgb, 24},
                          {PixelFormat::Gray8, kRowFormatEightBitGray, 8},
                          {PixelFormat::Mono1, kRowFormatOneBitMsb, 1}};
    for (const Case& c : cases) {
        HostBitmap bitmap({10, 1}, c.format);
        ReadAccess access(bitmap);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->rowFormat(), c.rowFormat);
        EXPECT_EQ(access->bitsPerPixel(), c.bitsPerPixel);
        EXPECT_FALSE(access->hasPalette());
    }

    HostBitmap mono({10, 1}, PixelFormat::Mono1);
    mono.mutableRow(0)[1] = 0x40;  // pixel 9
    HostBitmap gray({2, 1}, PixelFormat::Gray8);
    gray.mutableRow(0)[1] = 200;
    HostBitmap rgb({2, 1}, PixelFormat::Rgb24);
    rgb.setPalette({{0, 0, 0}, {250, 250, 250}});
    // Bytes 3 to 5 are pixel 1. Its grey of 240 is 10 away from entry 1 in each channel and 240
    // away from entry 0.
    rgb.mutableRow(0)[3] = 240;
    rgb.mutableRow(0)[4] = 240;
    rgb.mutableRow(0)[5] = 240;
    ReadAccess monoAccess(mono), grayAccess(gray), rgbAccess(rgb);
    EXPECT_EQ(monoAccess->pixelIndex(0, 9), 1);
    EXPECT_EQ(monoAccess->pixelIndex(0, 8), 0);
    EXPECT_EQ(grayAccess->pixelIndex(0, 1), 200);
    EXPECT_EQ(rgbAccess->pixelIndex(0, 1), 1) << "nearest palette entry";
    EXPECT_EQ(rgbAccess->pixelIndex(0, 0), 0);
}

TEST(PaletteReadAccessTest, NearestPaletteIndexTakesTheFirstOnTies) {
    HostBitmap bitmap({1, 1}, PixelFormat::Palette8);
    bitmap.setPalette({{10, 10, 10}, {20, 20, 20}, {10, 10, 10}, {0, 0, 100}, {100, 0, 0}});
    ReadAccess access(bitmap);
    struct Case {
        ColorWord color;
        std::uint8_t index;
    };
    // In squared channel differences, 15,15,15 is 75 from both entry 0 and entry 1, so the lower
    // index wins. 16,15,15 is 86 from entry 0 and 66 from entry 1. For 101,0,100 entry 3 is at
    // 10201 and entry 4 at 10001, so one step in red breaks the tie.
    const Case cases[] = {
        {makeColor(10, 10, 10), 0},  // exact, twice in the palette
        {makeColor(15, 15, 15), 0},  // halfway between entries 0 and 1
        {makeColor(16, 15, 15), 1},
        {makeColor(100, 0, 100), 3},  // 3 and 4 tie, nearer than the rest
        {makeColor(101, 0, 100), 4},
        {makeColor(255, 255, 255), 3},  // 3 and 4 tie again
    };
    for (const Case& c : cases) EXPECT_EQ(access->nearestPaletteIndex(c.color), c.index) << c.color;
}

TEST(PaletteReadAccessTest, WithoutPaletteNearestIndexIsZero) {
    HostBitmap bitmap({1, 1}, PixelFormat::Palette8);
    ReadAccess access(bitmap);
    EXPECT_FALSE(access->hasPalette());
    EXPECT_EQ(access->paletteEntryCount(), 0);
    // Zero is also a valid index, so a caller has to ask hasPalette to tell the two apart.
    EXPECT_EQ(access->nearestPaletteIndex(0xFFFFFF), 0);
}

TEST(PaletteReadAccessTest, SeveralAccessesAtOnceFromCopies) {
    HostBitmap bitmap({3, 3}, PixelFormat::Palette8);
    HostBitmap copy = bitmap;
    PaletteReadAccess* first = bitmap.acquireReadAccess();
    PaletteReadAccess* second = copy.acquireReadAccess();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The same address from both shows that the copies share one pixel buffer.
    EXPECT_EQ(first->row(0), second->row(0));
    bitmap.releaseReadAccess(first);
    EXPECT_EQ(second->width(), 3) << "still valid after the other is released";
    // Each access goes back to the bitmap it came from. Releasing null, as below, is accepted.
    copy.releaseReadAccess(second);
    bitmap.releaseReadAccess(nullptr);
}

}  // namespace
}  // namespace host
