/*
 * These tests convert bitmaps to eight-bit palette form and compare the result with the source,
 * pixel by pixel or by signal-to-noise ratio. Sources come from a list of distinct colours laid
 * out by imageOf or from the photo-like generator, and since convert works in place, a copy is
 * kept wherever the original is needed for comparison. One group covers colour counts that fit the
 * palette, where the conversion must be exact; another covers reduction, where palette size and
 * the reserved entry matter. expectReservedEntry holds the rules for entry 0 and is shared by the
 * tests that convert with a transparent slot. The rest check that results repeat, also across
 * threads whose bitmaps start as copies of one source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"

namespace host {
namespace {

constexpr Size kImageSize{37, 29};

// The first `count` of a spread of distinct colours, with `extra` first.
std::vector<ColorWord> distinctColors(std::size_t count, std::vector<ColorWord> extra = {}) {
    // The extra colours stay at the front and are not checked against one another, so a caller
    // must pass distinct ones.
    std::vector<ColorWord> colors = std::move(extra);
    for (ColorWord seed = 1; colors.size() < count; ++seed) {
        // The multiplier is odd, so different seeds below 2^24 give different low 24 bits. The
        // search below therefore matters for colours that came in through extra.
        const ColorWord color = (seed * 0x00A3'5F21u) & 0xFFFFFF;
        if (std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
    }
    // The loop adds nothing when extra already holds count colours or more; this cuts a longer
    // list down to count.
    colors.resize(count);
    return colors;
}

// Every colour at least once, in a scattered order.
HostBitmap imageOf(const std::vector<ColorWord>& colors, Size size = kImageSize) {
    HostBitmap image(size, PixelFormat::Rgb24);
    std::size_t pixel = 0;
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, ++pixel) {
            // Stepping by 7 reaches every colour as long as the count is not a multiple of 7 and
            // the image has at least that many pixels. With 14 colours just indices 0 and 7 would
            // appear; with 1000 colours the 1073 pixels of the default size are enough.
            const ColorWord color = colors[(pixel * 7) % colors.size()];
            row[3 * x] = redOf(color);
            row[3 * x + 1] = greenOf(color);
            row[3 * x + 2] = blueOf(color);
        }
    }
    return image;
}

// Collects the palette's colours from index from onwards; passing 1 leaves out the reserved entry.
// Being a set, it hides duplicates, so callers compare the palette's size as well.
std::set<ColorWord> paletteColors(const HostBitmap& bitmap, std::size_t from) {
    std::set<ColorWord> colors;
    for (std::size_t i = from; i < bitmap.palette().size(); ++i) {
        const PaletteEntry e = bitmap.palette()[i];
        colors.insert(makeColor(e.red, e.green, e.blue));
    }
    return colors;
}

// The search stops at the image width, so padding bytes at the end of a row cannot count as a hit.
bool anyPixelHasIndex(const HostBitmap& bitmap, std::uint8_t index) {
    const Size size = bitmap.sizePixels();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = bitmap.row(y);
        if (std::find(row, row + size.width, index) != row + size.width) return true;
    }
    return false;
}

// Asks the bitmap's own lookup through a short-lived access, which is given back before returning.
// Taking the access needs a non-const bitmap.
std::uint8_t nearestIndexOf(HostBitmap& bitmap, ColorWord color) {
    PaletteReadAccess* access = bitmap.acquireReadAccess();
    const std::uint8_t index = access->nearestPaletteIndex(color);
    bitmap.releaseReadAccess(access);
    return index;
}

// The reserved entry: first, the reserved colour, nearest to it, unused.
void expectReservedEntry(HostBitmap& converted) {
    // A failed ASSERT leaves just this helper, not the calling test. It still keeps the palette
    // from being read at index 0 when it is empty.
    ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
    ASSERT_FALSE(converted.palette().empty());
    ASSERT_LE(converted.palette().size(), 256u);
    const PaletteEntry first = converted.palette()[0];
    EXPECT_EQ(makeColor(first.red, first.green, first.blue), kReservedTransparentColor);
    // The image may contain the reserved colour too, so the palette can hold it twice. Index 0
    // must win that tie.
    EXPECT_EQ(nearestIndexOf(converted, kReservedTransparentColor), 0);
    EXPECT_FALSE(anyPixelHasIndex(converted, 0)) << "an opaque pixel took the reserved entry";
}

// One conversion expected to be exact. colorCount is the total number of distinct colours and
// includes those in includedColors, so with the transparent slot it can be at most 255.
struct LosslessCase {
    const char* name;
    BitmapConversion code;
    std::size_t colorCount;
    std::vector<ColorWord> includedColors;
};

class LosslessConversionTest : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessConversionTest, PaletteHoldsExactlyTheColoursUsed) {
    const LosslessCase& c = GetParam();
    const std::vector<ColorWord> colors = distinctColors(c.colorCount, c.includedColors);
    const HostBitmap source = imageOf(colors);
    HostBitmap converted = source;
    ASSERT_TRUE(converted.convert(c.code));
    ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);

    const bool reserved = c.code == BitmapConversion::ConvertTo8BitWithTransparentSlot;
    // Size and set together rule out duplicates and unused entries: 255 colours with the slot must
    // give 256 entries, and the 255 after the first must be the image's colours. If the image uses
    // the reserved colour, it has to appear a second time among those.
    EXPECT_EQ(converted.palette().size(), c.colorCount + (reserved ? 1 : 0));
    EXPECT_EQ(paletteColors(converted, reserved ? 1 : 0),
              std::set<ColorWord>(colors.begin(), colors.end()));
    for (std::int32_t y = 0; y < kImageSize.height; ++y) {
        for (std::int32_t x = 0; x < kImageSize.width; ++x) {
            // The indices may be in any order, so colours are compared instead. ASSERT stops at
            // the first difference rather than reporting up to 1073 of them.
            ASSERT_EQ(converted.pixelColor(x, y), source.pixelColor(x, y)) << x << "," << y;
        }
    }
    if (reserved) expectReservedEntry(converted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LosslessConversionTest,
    ::testing::Values(
        LosslessCase{"Colors1", BitmapConversion::ConvertTo8BitColors, 1, {}},
        LosslessCase{"Colors2", BitmapConversion::ConvertTo8BitColors, 2, {}},
        LosslessCase{"Colors100", BitmapConversion::ConvertTo8BitColors, 100, {}},
        LosslessCase{"Colors256", BitmapConversion::ConvertTo8BitColors, 256, {}},
        LosslessCase{"ReservedColorAsImageColor",
                     BitmapConversion::ConvertTo8BitColors,
                     3,
                     {kReservedTransparentColor}},
        LosslessCase{"Slot1", BitmapConversion::ConvertTo8BitWithTransparentSlot, 1, {}},
        LosslessCase{"Slot2", BitmapConversion::ConvertTo8BitWithTransparentSlot, 2, {}},
        LosslessCase{"Slot255", BitmapConversion::ConvertTo8BitWithTransparentSlot, 255, {}},
        LosslessCase{"SlotImageHasReservedColor",
                     BitmapConversion::ConvertTo8BitWithTransparentSlot,
                     1,
                     {kReservedTransparentColor}},
        LosslessCase{"Slot255ImageHasReservedColor",
                     BitmapConversion::ConvertTo8BitWithTransparentSlot,
                     255,
                     {kReservedTransparentColor, kReservedTransparentColor ^ 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteConversionTest, OtherSourceFormatsConvertLosslessly) {
    // 255 levels: with the reserved entry, a full palette.
    HostBitmap gray({255, 2}, PixelFormat::Gray8);
    // Writes the levels 0 to 254, leaving out 255, so that one palette entry remains for the
    // reserved colour.
    for (std::int32_t x = 0; x < 255; ++x) gray.mutableRow(1)[x] = std::uint8_t(x);
    HostBitmap mono({19, 3}, PixelFormat::Mono1);
    // Bits count from the most significant one: byte 2 begins at pixel 16 and 0x20 is its third
    // bit, so this sets pixel 18, the last of the 19 in the row.
    mono.mutableRow(2)[2] = 0x20;
    HostBitmap badPalette({3, 1}, PixelFormat::Palette8);
    badPalette.setPalette({{1, 2, 3}, {4, 5, 6}});
    badPalette.mutableRow(0)[1] = 1;
    badPalette.mutableRow(0)[2] = 7;  // past the palette: reads as black

    for (const HostBitmap* source : {&gray, &mono, &badPalette}) {
        for (auto code : {BitmapConversion::ConvertTo8BitColors,
                          BitmapConversion::ConvertTo8BitWithTransparentSlot}) {
            // A fresh copy for each code, because convert changes the bitmap and source must stay
            // as the reference.
            HostBitmap converted = *source;
            ASSERT_TRUE(converted.convert(code));
            ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
            const Size size = source->sizePixels();
            for (std::int32_t y = 0; y < size.height; ++y) {
                for (std::int32_t x = 0; x < size.width; ++x) {
                    ASSERT_EQ(converted.pixelColor(x, y), source->pixelColor(x, y));
                }
            }
            if (code == BitmapConversion::ConvertTo8BitWithTransparentSlot) {
                expectReservedEntry(converted);
            } else if (source == &badPalette) {
                EXPECT_EQ(converted.palette().size(), 3u) << "black joins the two entries";
            }
        }
    }
}

// Entries 0 and 2 have the same colour, and a rebuilt palette would merge them. Three entries
// afterwards show that the palette was left alone.
TEST(PaletteConversionTest, ValidPaletteBitmapMeetsCode6Unchanged) {
    HostBitmap bitmap({4, 4}, PixelFormat::Palette8);
    bitmap.setPalette({{1, 1, 1}, {2, 2, 2}, {1, 1, 1}});
    bitmap.mutableRow(3)[3] = 2;
    const HostBitmap original = bitmap;
    ASSERT_TRUE(bitmap.convert(BitmapConversion::ConvertTo8BitColors));
    // This compares addresses, not pixel values: the converted bitmap must still use the very
    // buffer it shares with its copy.
    EXPECT_EQ(bitmap.row(0), original.row(0));
    EXPECT_EQ(bitmap.palette().size(), 3u);
}

struct ReservedCase {
    const char* name;
    std::size_t colorCount;  // 0: photo-like
    std::vector<ColorWord> includedColors;
    bool dither;
};

class ReservedEntryTest : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedEntryTest, NoOpaquePixelTakesTheReservedEntry) {
    const ReservedCase& c = GetParam();
    // A count of zero selects the photo-like image. Included colours enter a counted image through
    // the colour list and a photo through the painted block below.
    HostBitmap image = c.colorCount ? imageOf(distinctColors(c.colorCount, c.includedColors))
                                    : testing::makePhotoLikeImage({96, 64}, 11);
    if (c.colorCount == 0 && !c.includedColors.empty()) {
        // A block painted in the reserved colour itself and its neighbours.
        for (std::int32_t y = 10; y < 30; ++y) {
            for (std::int32_t x = 10; x < 40; ++x) {
                // The condition above guarantees a non-empty list, so the remainder is defined.
                // The colours form diagonal stripes: with four of them, pixel (10, 10) takes index
                // 20 % 4 = 0 and its right neighbour index 1.
                const ColorWord color = c.includedColors[(x + y) % c.includedColors.size()];
                std::uint8_t* pixel = image.mutableRow(y) + 3 * x;
                pixel[0] = redOf(color);
                pixel[1] = greenOf(color);
                pixel[2] = blueOf(color);
            }
        }
    }
    // Has to come before convert, which does the reduction.
    image.setDitherOnReduction(c.dither);
    ASSERT_TRUE(image.convert(BitmapConversion::ConvertTo8BitWithTransparentSlot));
    expectReservedEntry(image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedEntryTest,
    ::testing::Values(
        ReservedCase{"Colors256", 256, {}, true},
        ReservedCase{"Colors256WithReservedColor", 256, {kReservedTransparentColor}, true},
        ReservedCase{"Colors256WithReservedColorPlain", 256, {kReservedTransparentColor}, false},
        ReservedCase{"Colors1000", 1000, {kReservedTransparentColor, 0xFC03FA, 0xFD03FB}, true},
        ReservedCase{"Photo", 0, {}, true}, ReservedCase{"PhotoPlain", 0, {}, false},
        ReservedCase{"PhotoWithReservedColor",
                     0,
                     {kReservedTransparentColor, 0xFC04FB, 0xFB03FB, 0xFC03FC},
                     true},
        ReservedCase{"PhotoWithReservedColorPlain",
                     0,
                     {kReservedTransparentColor, 0xFC04FB, 0xFB03FB, 0xFC03FC},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteConversionTest, ManyColoursReduceToAFullPalette) {
    for (auto code : {BitmapConversion::ConvertTo8BitColors,
                      BitmapConversion::ConvertTo8BitWithTransparentSlot}) {
        // 257 colours are one more than a palette can hold, the smallest count that forces a
        // reduction. The 4096 pixels show each colour at least 15 times. With the slot, the 256
        // entries include the reserved one.
        HostBitmap image = imageOf(distinctColors(257), {64, 64});
        ASSERT_TRUE(image.convert(code));
        EXPECT_EQ(image.pixelFormat(), PixelFormat::Palette8);
        EXPECT_EQ(image.palette().size(), 256u);
    }
}

TEST(PaletteConversionTest, SameInputSameOutput) {
    const HostBitmap source = testing::makePhotoLikeImage({120, 80}, 5);
    HostBitmap first = source, second = source;
    ASSERT_TRUE(first.convert(BitmapConversion::ConvertTo8BitColors));
    ASSERT_TRUE(second.convert(BitmapConversion::ConvertTo8BitColors));
    EXPECT_TRUE(first.palette() == second.palette());
    for (std::int32_t y = 0; y < 80; ++y) {
        // Compares one index byte per pixel over the width of 120 and leaves row padding out.
        ASSERT_TRUE(std::equal(first.row(y), first.row(y) + 120, second.row(y)));
    }
}

// Exports run on many threads at once, each on its own copy of a bitmap
// that may share pixels with the others.
TEST(PaletteConversionTest, ConcurrentConversionsOfSharedCopiesAgree) {
    const HostBitmap source = testing::makePhotoLikeImage({90, 70}, 8);
    // The expected result is computed before any thread starts, so it comes from a conversion that
    // ran alone.
    HostBitmap reference = source;
    ASSERT_TRUE(reference.convert(BitmapConversion::ConvertTo8BitWithTransparentSlot));
    constexpr int kThreads = 4;
    // Every element is a copy of source. The vector must not grow once threads run, since each of
    // them holds a reference to its element.
    std::vector<HostBitmap> results(kThreads, source);
    std::vector<std::thread> threads;
    for (HostBitmap& result : results) {
        threads.emplace_back([&result] {
            // Taking and returning an access first makes reads of possibly shared pixels overlap
            // with conversions on other threads.
            PaletteReadAccess* shared = result.acquireReadAccess();
            result.releaseReadAccess(shared);
            result.convert(BitmapConversion::ConvertTo8BitWithTransparentSlot);
        });
    }
    // All threads must have finished before the results are read below.
    for (std::thread& thread : threads) thread.join();
    for (const HostBitmap& result : results) {
        ASSERT_TRUE(result.palette() == reference.palette());
        for (std::int32_t y = 0; y < 70; ++y) {
            ASSERT_TRUE(std::equal(result.row(y), result.row(y) + 90, reference.row(y)));
        }
    }
}

TEST(PaletteConversionTest, SingleRowsAndColumns) {
    // 70,000 does not fit in 16 bits, so a width, height or pixel position cut to that size would
    // show up here. The single pixel is the smallest image.
    for (const Size size : {Size{70'000, 1}, Size{1, 70'000}, Size{1, 1}}) {
        HostBitmap image = testing::makePhotoLikeImage(size, 2);
        const HostBitmap source = image;
        ASSERT_TRUE(image.convert(BitmapConversion::ConvertTo8BitWithTransparentSlot));
        expectReservedEntry(image);
        // 30 dB means a mean squared error of about 65 per channel. An exact result scores 99, so
        // it passes too.
        EXPECT_GT(testing::psnrDecibels(source, image), 30.0);
    }
}

}  // namespace
}  // namespace host
