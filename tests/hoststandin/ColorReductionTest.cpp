#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "HostBitmap.hpp"
#include "PaletteBuilder.hpp"
#include "PhotoLikeImage.hpp"
#include "SyntheticImages.hpp"

namespace host {
namespace {

constexpr auto kColors = BitmapConversion::ConvertTo8BitColors;
constexpr auto kSlot = BitmapConversion::ConvertTo8BitWithTransparentSlot;

// Mean over positions and channels of |blurred source - blurred output|,
// with a 4x4 box blur: banding shows as a steady offset that survives it.
double meanBlurredDifference(const HostBitmap& source, const HostBitmap& converted) {
    constexpr std::int32_t kBox = 4;
    const Size size = source.sizePixels();
    double total = 0;
    std::size_t samples = 0;
    for (std::int32_t y = 0; y + kBox <= size.height; ++y) {
        for (std::int32_t x = 0; x + kBox <= size.width; ++x) {
            double sum[3] = {0, 0, 0};
            for (std::int32_t dy = 0; dy < kBox; ++dy) {
                for (std::int32_t dx = 0; dx < kBox; ++dx) {
                    const ColorWord a = source.pixelColor(x + dx, y + dy);
                    const ColorWord b = converted.pixelColor(x + dx, y + dy);
                    sum[0] += double(redOf(a)) - redOf(b);
                    sum[1] += double(greenOf(a)) - greenOf(b);
                    sum[2] += double(blueOf(a)) - blueOf(b);
                }
            }
            for (double channel : sum) total += std::abs(channel) / (kBox * kBox);
            samples += 3;
        }
    }
    return total / double(samples);
}

TEST(ColorReductionTest, SmoothGradientIsFreeOfBanding) {
    // Far more colours than entries, changing by less than a level per pixel.
    // With 64 entries the bands an undithered mapping leaves are off by
    // almost two levels on average.
    const HostBitmap source = testing::makeGradientImage({480, 360}, 5);
    for (const int budget : {64, 256}) {
        HostBitmap dithered = source;
        dithered.setMaxColorsOnReduction(budget);
        ASSERT_TRUE(dithered.convert(kColors));
        EXPECT_LE(meanBlurredDifference(source, dithered), 1.0) << budget << " colours";
    }
}

// Every pixel of the rectangle has the same palette index.
void expectOneIndex(const HostBitmap& bitmap, Point from, Point to, const char* what) {
    const std::uint8_t index = bitmap.row(from.y)[from.x];
    for (std::int32_t y = from.y; y < to.y; ++y) {
        for (std::int32_t x = from.x; x < to.x; ++x) {
            ASSERT_EQ(bitmap.row(y)[x], index) << what << " at " << x << "," << y;
        }
    }
}

TEST(ColorReductionTest, FlatAreasOfAScreenshotGetNoDitherNoise) {
    constexpr Size kSize{320, 240};
    const HostBitmap source = testing::makeScreenshotLikeImage(kSize, 2);
    for (const auto code : {kColors, kSlot}) {
        HostBitmap converted = source;
        ASSERT_TRUE(converted.convert(code));
        ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
        // The generator's title bar (top sixteenth) and side panel (left
        // fifth below it) are flat; text and a photo fill the rest.
        const std::int32_t titleHeight = kSize.height / 16;
        expectOneIndex(converted, {0, 0}, {kSize.width, titleHeight}, "title bar");
        expectOneIndex(converted, {0, titleHeight}, {kSize.width / 5, kSize.height}, "panel");
        expectOneIndex(converted, {64, 141}, {160, 155}, "left of photo");
        expectOneIndex(converted, {266, 141}, {320, 155}, "right of photo");
    }
}

TEST(ColorReductionTest, FlatFillBesideAPhotoGetsNoDitherNoise) {
    // Two fills, their colours three levels apart and each in the palette,
    // beside a photo: a little diffused error tips one into the other.
    constexpr Size kSize{200, 120};
    HostBitmap image = testing::makePhotoLikeImage(kSize, 9);
    constexpr std::int32_t kSeam = kSize.width / 2;
    constexpr std::int32_t kFillBorder = kSize.height / 2;
    const std::uint8_t fills[2][3] = {{120, 90, 60}, {123, 93, 63}};
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        const std::uint8_t* fill = fills[y < kFillBorder ? 0 : 1];
        for (std::int32_t x = kSeam; x < kSize.width; ++x) std::copy(fill, fill + 3, row + 3 * x);
    }
    for (const auto code : {kColors, kSlot}) {
        HostBitmap converted = image;
        ASSERT_TRUE(converted.convert(code));
        expectOneIndex(converted, {kSeam, 0}, {kSize.width, kFillBorder}, "first fill");
        expectOneIndex(converted, {kSeam, kFillBorder}, {kSize.width, kSize.height}, "second fill");
    }
}

// Rows so wide that a sample of them holds more colours than can be
// counted: clustered on histogram cells instead.
TEST(ColorReductionTest, RowsTooWideToSampleAreReducedToo) {
    constexpr Size kSize{600'000, 2};
    HostBitmap image(kSize, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::uint8_t* row = image.mutableRow(y);
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            // Every pixel of a row a colour of its own.
            const std::uint32_t step = std::uint32_t(x) * 27 + std::uint32_t(y);
            row[3 * x] = std::uint8_t(step >> 16);
            row[3 * x + 1] = std::uint8_t(step >> 8);
            row[3 * x + 2] = std::uint8_t(step);
        }
    }
    const HostBitmap source = image;
    ASSERT_TRUE(image.convert(kSlot));
    EXPECT_EQ(image.palette().size(), 256u);
    // Noise-like colours: a sanity floor, far above what a broken palette gives.
    EXPECT_GT(testing::psnrDecibels(source, image), 22.0);
}

struct BudgetCase {
    BitmapConversion code;
    int maxColors;
};

class ColorBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ColorBudgetTest, PaletteStaysWithinTheBudget) {
    const BudgetCase& c = GetParam();
    HostBitmap image = testing::makePhotoLikeImage({96, 64}, 4);
    image.setMaxColorsOnReduction(c.maxColors);
    ASSERT_TRUE(image.convert(c.code));
    ASSERT_EQ(image.pixelFormat(), PixelFormat::Palette8);
    const std::size_t entries = image.palette().size();
    EXPECT_LE(entries, std::size_t(c.maxColors));
    // The photo has thousands of colours: the whole budget is used.
    EXPECT_EQ(entries, std::size_t(c.maxColors));
    const std::uint8_t lowest = c.code == kSlot ? 1 : 0;
    for (std::int32_t y = 0; y < 64; ++y) {
        for (std::int32_t x = 0; x < 96; ++x) {
            ASSERT_GE(image.row(y)[x], lowest);
            ASSERT_LT(image.row(y)[x], entries);
        }
    }
    if (c.code == kSlot) {
        const PaletteEntry first = image.palette()[0];
        EXPECT_EQ(makeColor(first.red, first.green, first.blue), kReservedTransparentColor);
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, ColorBudgetTest,
                         ::testing::Values(BudgetCase{kColors, 2}, BudgetCase{kSlot, 2},
                                           BudgetCase{kColors, 16}, BudgetCase{kSlot, 16},
                                           BudgetCase{kColors, 100}, BudgetCase{kSlot, 255}));

TEST(ColorBudgetTest, OutOfRangeBudgetsAreClamped) {
    HostBitmap bitmap;
    EXPECT_EQ(bitmap.maxColorsOnReduction(), 256);
    for (const auto& [asked, kept] : {std::pair{1, 2}, {-5, 2}, {300, 256}, {7, 7}}) {
        bitmap.setMaxColorsOnReduction(asked);
        EXPECT_EQ(bitmap.maxColorsOnReduction(), kept) << asked;
    }
}

// An image of exactly n colours, every colour in a run of its own.
HostBitmap imageWithColors(std::size_t n) {
    HostBitmap image({std::int32_t(n), 3}, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::size_t i = 0; i < n; ++i) {
            const ColorWord color = testing::mixBits(std::uint32_t(i) + 1) & 0xFFFFFF;
            std::uint8_t* pixel = image.mutableRow(y) + 3 * i;
            pixel[0] = redOf(color), pixel[1] = greenOf(color), pixel[2] = blueOf(color);
        }
    }
    return image;
}

TEST(ColorBudgetTest, ImagesWithinTheBudgetStayExact) {
    for (const int budget : {2, 16, 200, 256}) {
        for (const auto code : {kColors, kSlot}) {
            const std::size_t fits = std::size_t(budget) - (code == kSlot ? 1 : 0);
            for (const std::size_t colors : {fits, fits + 1}) {
                const HostBitmap source = imageWithColors(colors);
                HostBitmap converted = source;
                converted.setMaxColorsOnReduction(budget);
                ASSERT_TRUE(converted.convert(code));
                EXPECT_LE(converted.palette().size(), std::size_t(budget));
                const bool exact = testing::psnrDecibels(source, converted) == 99;
                EXPECT_EQ(exact, colors == fits)
                    << colors << " colours, budget " << budget << ", code " << int(code);
            }
        }
    }
}

std::set<ColorWord> colorsOf(const std::vector<PaletteEntry>& palette) {
    std::set<ColorWord> colors;
    for (const PaletteEntry& e : palette) colors.insert(makeColor(e.red, e.green, e.blue));
    return colors;
}

TEST(PaletteBuilderTest, FewColoursComeBackExactly) {
    const std::vector<WeightedColor> colors = {
        {10, 20, 30, 5}, {10, 20, 30, 1}, {200, 0, 7, 2}, {255, 255, 255, 1}, {1, 2, 3, 0}};
    EXPECT_EQ(colorsOf(buildPalette(colors, 3)),
              (std::set<ColorWord>{0x0A141E, 0xC80007, 0xFFFFFF}));
    EXPECT_TRUE(buildPalette({}, 16).empty());
}

// Blues a level apart, listed more often than the budget: the palette
// weighs blue less than red and green, which must not merge them.
TEST(PaletteBuilderTest, BluesALevelApartStayApart) {
    const std::vector<WeightedColor> colors = {
        {10, 20, 100, 1}, {10, 20, 101, 1}, {10, 20, 101, 1}, {10, 20, 102, 3}};
    EXPECT_EQ(colorsOf(buildPalette(colors, 3)),
              (std::set<ColorWord>{0x0A1464, 0x0A1465, 0x0A1466}));
}

TEST(PaletteBuilderTest, ManyColoursMeetTheLimitAndHeavyColoursStay) {
    std::vector<WeightedColor> colors;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        colors.push_back({float(testing::mixBits(i) & 0xFF), float(testing::mixBits(i + 7) & 0xFF),
                          float(testing::mixBits(i + 13) & 0xFF), 1});
    }
    // A colour that stands for as many pixels as all others together.
    colors.push_back({100, 150, 200, 5000});
    for (const std::size_t limit : {2u, 17u, 256u}) {
        const std::vector<PaletteEntry> palette = buildPalette(colors, limit);
        EXPECT_LE(palette.size(), limit);
        EXPECT_GE(palette.size(), limit - 1);
        if (limit > 2) {
            EXPECT_EQ(colorsOf(palette).count(0x6496C8), 1u) << limit;
        }
    }
}

TEST(PaletteBuilderTest, ResultDoesNotDependOnTheNumberOfThreads) {
    // Enough colours for many tasks of the k-means assignment.
    const HostBitmap photo = testing::makePhotoLikeImage({160, 120}, 6);
    std::vector<WeightedColor> colors;
    for (std::int32_t y = 0; y < 120; ++y) {
        for (std::int32_t x = 0; x < 160; ++x) {
            const ColorWord c = photo.pixelColor(x, y);
            colors.push_back({float(redOf(c)), float(greenOf(c)), float(blueOf(c)), 1});
        }
    }
    const std::vector<PaletteEntry> alone = buildPalette(colors, 256, 1);
    for (const std::size_t workers : {2u, 3u, 4u, 8u}) {
        EXPECT_TRUE(buildPalette(colors, 256, workers) == alone) << workers << " workers";
    }
}

}  // namespace
}  // namespace host
