/*
 * These tests run mapToPalette directly with a chosen palette and worker limit, without building a
 * palette from the image. Entry 0 stands for a reserved colour that no pixel may take, so mapping
 * starts at index 1. One test compares the output for several worker limits with that of a single
 * worker, the other checks each pixel against a separate nearest-entry search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "NearestPaletteIndex.hpp"
#include "PaletteMapping.hpp"
#include "PhotoLikeImage.hpp"

namespace host {
namespace {

// Taller than several bands of rows, so that bands run on different
// threads.
constexpr Size kImageSize{97, 1100};
// Small enough that lookups compare every entry, through a memo on each
// worker, and still taller than a band.
constexpr Size kSmallImageSize{200, 200};

std::vector<PaletteEntry> spreadPalette(std::size_t count) {
    // The reserved colour is placed first, so count includes it: 256 gives 255 selectable entries.
    // Since the rest come from a fixed hash, every run sees the same palette.
    std::vector<PaletteEntry> palette{{252, 3, 251}};
    for (std::uint32_t i = 0; palette.size() < count; ++i) {
        const std::uint32_t bits = testing::mixBits(i + 5);
        palette.push_back({std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16)});
    }
    return palette;
}

HostBitmap mapped(const HostBitmap& source, const std::vector<PaletteEntry>& palette, bool dither,
                  std::size_t maxWorkers) {
    HostBitmap target(source.sizePixels(), PixelFormat::Palette8);
    mapToPalette(source, palette, 1, dither, target, maxWorkers);
    return target;
}

bool samePixels(const HostBitmap& a, const HostBitmap& b) {
    for (std::int32_t y = 0; y < a.sizePixels().height; ++y) {
        // Compares whole strides, so padding bytes must agree as well. Both bitmaps need the same
        // size and stride, as a's are used for reading b.
        if (!std::equal(a.row(y), a.row(y) + a.stride(), b.row(y))) return false;
    }
    return true;
}

TEST(PaletteMappingTest, ResultDoesNotDependOnTheNumberOfThreads) {
    for (const Size size : {kImageSize, kSmallImageSize}) {
        const HostBitmap source = testing::makePhotoLikeImage(size, 9);
        const std::vector<PaletteEntry> palette = spreadPalette(256);
        for (const bool dither : {false, true}) {
            const HostBitmap alone = mapped(source, palette, dither, 1);
            for (const std::size_t workers : {2, 3, 4, 8}) {
                EXPECT_TRUE(samePixels(alone, mapped(source, palette, dither, workers)))
                    << size.width << "x" << size.height << ", dither " << dither << ", " << workers
                    << " workers";
            }
        }
    }
}

TEST(PaletteMappingTest, WithoutDitheringEveryPixelTakesItsNearestEntry) {
    for (const Size size : {kImageSize, kSmallImageSize}) {
        const HostBitmap source = testing::makePhotoLikeImage(size, 10);
        const std::vector<PaletteEntry> palette = spreadPalette(200);
        // Searching without entry 0 gives positions one lower than the palette's indices: position
        // 0 here is index 1 there, hence the 1 added in the check. Ties must also resolve alike in
        // both.
        const std::vector<PaletteEntry> selectable(palette.begin() + 1, palette.end());
        const HostBitmap target = mapped(source, palette, false, 4);
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* rgb = source.row(y);
            for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
                const ColorWord color = makeColor(rgb[0], rgb[1], rgb[2]);
                ASSERT_EQ(target.row(y)[x], 1 + nearestPaletteIndex(selectable, color))
                    << size.width << "x" << size.height << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace host
