// With "CompactColorTables" set, each frame's local colour table is the
// smallest power of two (at least 2) that holds its palette, the descriptor
// announces that size and the image data starts with codes of that width.
// giflib must read back every pixel.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "FilterOptionStore.hpp"
#include "GifBlockWalker.hpp"
#include "GifFilterContract.hpp"
#include "GiflibMemoryDecoder.hpp"
#include "LoadedModule.hpp"
#include "MemoryOutputStream.hpp"

namespace {

constexpr host::Size kSize{23, 17};
constexpr std::size_t kDescriptorSize = 10;
constexpr std::size_t kDescriptorFieldsOffset = 9;
constexpr std::uint8_t kTableSizeField = 0x07;
constexpr std::uint8_t kInterlacedFlag = 0x40;

struct CompactCase {
    // Entries of the frame's converted palette, the reserved transparency
    // entry included.
    std::uint32_t paletteEntries;
    bool interlaced;
    bool transparent;
    // k, the smallest value of at least 1 with 2^k >= paletteEntries.
    std::uint16_t tableBits;
};

std::string caseName(const CompactCase& c) {
    return "Palette" + std::to_string(c.paletteEntries) + (c.interlaced ? "Interlaced" : "") +
           (c.transparent ? "Transparent" : "");
}

void PrintTo(const CompactCase& c, std::ostream* out) {
    *out << caseName(c);
}

host::ColorWord colorOf(std::uint32_t index) {
    return host::makeColor(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(255 - index),
                           static_cast<std::uint8_t>(index * 37));
}

// Every pixel cycles through the image's colours, so that every one of them
// is used and each row differs from the next.
std::uint32_t colorIndexAt(std::int32_t x, std::int32_t y, std::uint32_t colors) {
    return static_cast<std::uint32_t>(y * kSize.width + x) % colors;
}

bool maskedAt(std::int32_t x, std::int32_t y) {
    return (x + 2 * y) % 7 == 0;
}

// The transparency colour takes one entry of the palette beside the
// image's own colours.
std::uint32_t imageColors(const CompactCase& c) {
    return c.transparent ? c.paletteEntries - 1 : c.paletteEntries;
}

host::HostGraphic graphicFor(const CompactCase& c) {
    host::HostBitmap bitmap(kSize, host::PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            const host::ColorWord color = colorOf(colorIndexAt(x, y, imageColors(c)));
            row[3 * x] = host::redOf(color);
            row[3 * x + 1] = host::greenOf(color);
            row[3 * x + 2] = host::blueOf(color);
        }
    }
    if (!c.transparent) return host::HostGraphic(bitmap);
    host::HostBitmap mask(kSize, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::uint8_t* row = mask.mutableRow(y);
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            if (maskedAt(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return host::HostGraphic(host::MaskedBitmap(bitmap, mask));
}

class CompactColorTable : public ::testing::TestWithParam<CompactCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.isLoaded()) << LoadedModule::lastError();
        graphicExport_ = module_.resolve<GraphicExportFunction>("GraphicExport");
        ASSERT_NE(graphicExport_, nullptr);
    }

    std::vector<std::uint8_t> exportCompact(host::HostGraphic& graphic, bool interlaced) const {
        const host::FilterData filterData{{gifoptions::kCompactColorTablesKey, 1},
                                          {gifoptions::kInterlacedKey, interlaced ? 1 : 0}};
        host::FilterOptionStore store("", &filterData);
        host::MemoryOutputStream stream;
        EXPECT_TRUE(graphicExport_(stream, graphic, nullptr, nullptr, &store));
        return stream.bytes();
    }

    LoadedModule module_;
    GraphicExportFunction graphicExport_ = nullptr;
};

TEST_P(CompactColorTable, TableAndCodesFitThePaletteAndEveryPixelDecodes) {
    const CompactCase& c = GetParam();
    host::HostGraphic graphic = graphicFor(c);
    const std::vector<std::uint8_t> bytes = exportCompact(graphic, c.interlaced);

    const std::vector<GifBlock> blocks = gifBlocks(bytes);
    ASSERT_FALSE(blocks.empty());
    ASSERT_EQ(blocks.back().kind, GifBlock::Kind::Trailer);
    const auto image = std::find_if(blocks.begin(), blocks.end(), [](const GifBlock& block) {
        return block.kind == GifBlock::Kind::Image;
    });
    ASSERT_NE(image, blocks.end());
    const std::uint8_t fields = bytes[image->offset + kDescriptorFieldsOffset];
    EXPECT_EQ(fields & kTableSizeField, c.tableBits - 1);
    EXPECT_EQ((fields & kInterlacedFlag) != 0, c.interlaced);
    // The minimum code size follows a table of 2^k entries of 3 bytes.
    const std::size_t codeSizeOffset = image->offset + kDescriptorSize + (3u << c.tableBits);
    ASSERT_LT(codeSizeOffset, bytes.size());
    EXPECT_EQ(bytes[codeSizeOffset], std::max<std::uint16_t>(2, c.tableBits));

    const testsupport::GifFileHandle gif = testsupport::slurpGif(bytes);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& frame = gif->SavedImages[0];
    ASSERT_NE(frame.ImageDesc.ColorMap, nullptr);
    EXPECT_EQ(frame.ImageDesc.ColorMap->ColorCount, 1 << c.tableBits);
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), 0, &control);
    int wrongPixels = 0;
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            const int index = frame.RasterBits[y * kSize.width + x];
            if (c.transparent && maskedAt(x, y)) {
                if (index != control.TransparentColor) ++wrongPixels;
                continue;
            }
            const GifColorType entry = frame.ImageDesc.ColorMap->Colors[index];
            if (host::makeColor(entry.Red, entry.Green, entry.Blue) !=
                colorOf(colorIndexAt(x, y, imageColors(c)))) {
                ++wrongPixels;
            }
        }
    }
    EXPECT_EQ(wrongPixels, 0);
}

std::vector<CompactCase> everyPaletteSize() {
    std::vector<CompactCase> cases;
    // Palette entries and the table bits they need.
    constexpr std::pair<std::uint32_t, std::uint16_t> kSizes[] = {
        {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {16, 4}, {17, 5}, {128, 7}, {129, 8}, {256, 8}};
    for (const auto& [entries, bits] : kSizes) {
        for (const bool interlaced : {false, true}) {
            for (const bool transparent : {false, true}) {
                // A transparent frame has its reserved entry and at least
                // one colour.
                if (transparent && entries < 2) continue;
                cases.push_back({entries, interlaced, transparent, bits});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PaletteSizes, CompactColorTable, ::testing::ValuesIn(everyPaletteSize()),
                         [](const ::testing::TestParamInfo<CompactCase>& info) {
                             return caseName(info.param);
                         });

}  // namespace
