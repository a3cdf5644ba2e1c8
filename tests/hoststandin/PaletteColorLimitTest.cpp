// The colour budget of a reduction (HostBitmap::setMaxColorsOnReduction):
// at most that many palette entries, the reserved transparency entry
// included; images within the budget keep their colours exactly, palette
// images beyond it are reduced too.
#include <gtest/gtest.h>

#include <set>

#include "HostBitmap.hpp"

namespace host {
namespace {

// Its 1200 pixels exceed 256, so one image can hold more colours than any palette, and can use
// every entry of a full one.
constexpr Size kSize{40, 30};

// A different colour at nearly every pixel.
HostBitmap manyColors() {
    HostBitmap image(kSize, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            // x * 6 reaches 234 and y * 8 reaches 232, so neither wraps, and red and green alone
            // tell all the pixels apart. Only the blue product, up to 39 * 29 = 1131, needs the
            // remainder.
            row[3 * x] = static_cast<std::uint8_t>(x * 6);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 8);
            row[3 * x + 2] = static_cast<std::uint8_t>((x * y) % 256);
        }
    }
    return image;
}

// Red equals the index, so the entries differ from each other as long as there are at most 256. At
// least one entry is needed, because the pixels take their index modulo the count.
HostBitmap paletteImage(std::size_t entries) {
    HostBitmap image(kSize, PixelFormat::Palette8);
    std::vector<PaletteEntry> palette;
    for (std::size_t i = 0; i < entries; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 3)});
    }
    image.setPalette(palette);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            // Indices run on from row to row: with 12 entries, the second row starts at 40 % 12 =
            // 4. As there are more pixels than entries, every entry is used.
            row[x] = static_cast<std::uint8_t>((y * kSize.width + x) % entries);
        }
    }
    return image;
}

// Needs one byte per pixel, as in Palette8, and reads just the image width of each row, so padding
// bytes cannot add false indices. The set is ordered, so its last element is the highest index.
std::set<std::uint8_t> indicesUsed(const HostBitmap& image) {
    std::set<std::uint8_t> used;
    for (std::int32_t y = 0; y < image.sizePixels().height; ++y) {
        used.insert(image.row(y), image.row(y) + image.sizePixels().width);
    }
    return used;
}

// The source is a plain function pointer, so the image is built when the test runs; a lambda fits
// only if it captures nothing.
struct LimitCase {
    const char* name;
    HostBitmap (*source)();
    BitmapConversion conversion;
    int maxColors;
};

class ColorLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ColorLimit, BoundsThePaletteAndTheIndices) {
    const LimitCase& c = GetParam();
    HostBitmap image = c.source();
    image.setMaxColorsOnReduction(c.maxColors);
    ASSERT_TRUE(image.convert(c.conversion));
    ASSERT_EQ(image.pixelFormat(), PixelFormat::Palette8);
    // An upper bound and not an exact count, since a reduction may end up with fewer colours than
    // it is allowed.
    EXPECT_LE(image.palette().size(), static_cast<std::size_t>(c.maxColors));
    const std::set<std::uint8_t> used = indicesUsed(image);
    // Checking the highest index is enough to show that no pixel points past the end of the
    // palette.
    EXPECT_LT(*used.rbegin(), image.palette().size());
    // The reserved entry must come first and no pixel may use it, or ordinary image content would
    // turn transparent. With a budget of two, that leaves a single entry for the whole picture.
    if (c.conversion == BitmapConversion::ConvertTo8BitWithTransparentSlot) {
        EXPECT_EQ(image.palette().front(), (PaletteEntry{252, 3, 251}));
        EXPECT_EQ(used.count(0), 0u);
    }
}

// The smallest and largest budgets are covered, with and without the reserved slot at the low end.
// The palette source is already in the target format, so it shows that the conversion does not
// simply return early when 200 entries exceed a budget of 16.
INSTANTIATE_TEST_SUITE_P(
    Budgets, ColorLimit,
    ::testing::Values(LimitCase{"TwoColors", &manyColors, BitmapConversion::ConvertTo8BitColors, 2},
                      LimitCase{"TwoWithSlot", &manyColors,
                                BitmapConversion::ConvertTo8BitWithTransparentSlot, 2},
                      LimitCase{"Sixteen", &manyColors, BitmapConversion::ConvertTo8BitColors, 16},
                      LimitCase{"SixteenWithSlot", &manyColors,
                                BitmapConversion::ConvertTo8BitWithTransparentSlot, 16},
                      LimitCase{"PaletteBeyondTheBudget", [] { return paletteImage(200); },
                                BitmapConversion::ConvertTo8BitColors, 16},
                      LimitCase{"Default", &manyColors, BitmapConversion::ConvertTo8BitColors,
                                256}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(ColorLimit, AnImageWithinTheBudgetKeepsItsColoursExactly) {
    const HostBitmap source = paletteImage(12);
    // Rebuilt as RGB so that the conversion has to find the twelve colours by itself instead of
    // taking over a palette.
    HostBitmap image(kSize, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            const ColorWord color = source.pixelColor(x, y);
            image.mutableRow(y)[3 * x] = redOf(color);
            image.mutableRow(y)[3 * x + 1] = greenOf(color);
            image.mutableRow(y)[3 * x + 2] = blueOf(color);
        }
    }
    // Twelve colours and the reserved entry make thirteen.
    image.setMaxColorsOnReduction(13);
    ASSERT_TRUE(image.convert(BitmapConversion::ConvertTo8BitWithTransparentSlot));
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            // Colours are compared, not indices, because the reserved entry occupies index 0 and
            // the image's own entries may be numbered differently.
            ASSERT_EQ(image.pixelColor(x, y), source.pixelColor(x, y)) << x << "," << y;
        }
    }
}

// Values outside the range are pulled to the nearer limit, 1 to 2 and 1000 to 256, and not
// rejected; the getter reports the clamped value.
TEST(ColorLimit, IsClampedToTwoTo256AndTravelsWithCopies) {
    HostBitmap image = manyColors();
    image.setMaxColorsOnReduction(1);
    EXPECT_EQ(image.maxColorsOnReduction(), 2);
    image.setMaxColorsOnReduction(1000);
    EXPECT_EQ(image.maxColorsOnReduction(), 256);
    image.setMaxColorsOnReduction(5);
    // The limit is part of what a copy takes over, so a duplicate converted later keeps the same
    // budget.
    const HostBitmap copy = image;
    EXPECT_EQ(copy.maxColorsOnReduction(), 5);
}

}  // namespace
}  // namespace host
