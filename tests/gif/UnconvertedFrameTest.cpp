// Frames the host's conversion leaves in other formats (see
// ConversionLeavesBitmap.cpp): without 8-bit palette indices the export fails
// at that frame; an 8-bit frame with a palette in another row format is read
// index by index; a compact colour table grows to hold indices beyond the
// palette.

#include <gtest/gtest.h>

#include "GifFilterContract.hpp"
#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;

// Writes one byte per pixel, so the format must have 8-bit rows. The indices stay within 0 to 3
// and shift from row to row: row 0 starts 0, 1, 2, 3 and row 1 starts 3, 0, 1, 2, so swapped rows
// or columns show up. The palette may be empty; the indices are written regardless.
host::HostBitmap paletteBitmap(host::Size size, host::PixelFormat format,
                               std::vector<host::PaletteEntry> palette) {
    host::HostBitmap bitmap(size, format);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            row[x] = static_cast<std::uint8_t>((x + 3 * y) % 4);
        }
    }
    bitmap.setPalette(std::move(palette));
    return bitmap;
}

// One distinct colour for each index paletteBitmap produces, so a wrongly read index shows as a
// wrong colour.
const std::vector<host::PaletteEntry> kFourColors = {
    {10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

host::AnimationFrame frameOf(host::HostBitmap bitmap) {
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(std::move(bitmap));
    return frame;
}

// Must stay below kFourColors: objects in one source file are initialised in the order of their
// definitions, and this one copies that palette while it is being built.
const host::AnimationFrame kGoodFrame =
    frameOf(paletteBitmap({3, 2}, host::PixelFormat::Palette8, kFourColors));

// Each bitmap must measure 5x4, because the test of the screen descriptor compares against fixed
// bytes that contain this size.
struct FrameCase {
    const char* name;
    host::HostBitmap bitmap;
};

void PrintTo(const FrameCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FrameWithoutPaletteIndices : public ::testing::TestWithParam<FrameCase> {};

// The expected bytes are the signature, the size 5x4 as little-endian words, the flag byte 0xF0,
// which announces a global table of two colours, two zero bytes and the six bytes of that table.
// No image block and no trailer may follow.
TEST_P(FrameWithoutPaletteIndices, StillFailsAfterTheScreenDescriptor) {
    const ExportResult result = exportGraphic(host::HostGraphic(GetParam().bitmap));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(
        result.bytes,
        concat({bytesOf("GIF87a"),
                {0x05, 0x00, 0x04, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF}}));
}

// The expected output is a good one-frame file without its last byte. The bad frame stands between
// two good ones, so the test also shows that the export stops there instead of skipping it and
// going on with the third.
TEST_P(FrameWithoutPaletteIndices, AnimationFailsWithNothingOfTheFrameWritten) {
    ExportResult good = exportGraphic(host::HostGraphic(animationOf({kGoodFrame}, {8, 8}, 0)));
    ASSERT_TRUE(good.succeeded);
    good.bytes.pop_back();  // the trailer

    const ExportResult result = exportGraphic(host::HostGraphic(
        animationOf({kGoodFrame, frameOf(GetParam().bitmap), kGoodFrame}, {8, 8}, 0)));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.bytes, good.bytes);
}

TEST_P(FrameWithoutPaletteIndices, IsTheReasonGivenToTheHost) {
    host::HostGraphic graphic(GetParam().bitmap);
    host::MemoryOutputStream stream;
    host::FilterOptionStore store("", nullptr);
    EXPECT_FALSE(GraphicExport(stream, graphic, nullptr, nullptr, &store));
    // The fallback of -1 shows up in the failure message when the export recorded no reason.
    EXPECT_EQ(store.readInteger(gifoptions::kStopReasonKey, -1),
              static_cast<std::int32_t>(gifoptions::StopReason::NotPaletteFrame));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameWithoutPaletteIndices,
    ::testing::Values(FrameCase{"TwentyFourBitRgb", solidBitmap({5, 4}, 0x00112233)},
                      FrameCase{"EightBitsWithoutPalette",
                                paletteBitmap({5, 4}, host::PixelFormat::Palette8, {})},
                      FrameCase{"OneBitWithPalette",
                                [] {
                                    // Built by hand because paletteBitmap stores a whole byte per
                                    // pixel, which doesn't suit one-bit rows. The palette is there
                                    // to show that having one isn't enough without 8-bit indices.
                                    host::HostBitmap bitmap({5, 4}, host::PixelFormat::Mono1);
                                    bitmap.setPalette({{0, 0, 0}, {255, 255, 255}});
                                    return bitmap;
                                }()}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes must be taken as palette indices, not as grey levels: pixel (1,0) holds 1 and has to
// decode as the red (200, 0, 0), not as a near-black grey.
TEST(FrameInAnotherRowFormat, IsWrittenIndexByIndex) {
    // Five rows are the fewest that give each of GIF's four interlace passes something to write:
    // row 0, then 4, then 2, then 1 and 3.
    const host::Size size{7, 5};
    const host::HostBitmap gray = paletteBitmap(size, host::PixelFormat::Gray8, kFourColors);
    for (bool interlaced : {false, true}) {
        ExportSettings settings;
        settings.interlacedOption = interlaced ? 1 : 0;
        const ExportResult result = exportGraphic(host::HostGraphic(gray), settings);
        ASSERT_TRUE(result.succeeded);
        const DecodedGif decoded(result.bytes);
        ASSERT_TRUE(decoded.ok());
        for (std::int32_t y = 0; y < size.height; ++y) {
            for (std::int32_t x = 0; x < size.width; ++x) {
                const host::PaletteEntry entry = kFourColors[gray.row(y)[x]];
                EXPECT_EQ(decoded.colorAt(0, x, y),
                          host::makeColor(entry.red, entry.green, entry.blue));
            }
        }
    }
}

// A host may hand over indices past the palette's end. The compact table
// then grows to hold them, as the full table holds them (with the skipped
// entries), and the codes are wide enough for them.
TEST(CompactTableOfIndicesBeyondThePalette, HoldsTheLargestIndex) {
    const host::Size size{7, 5};
    host::HostBitmap bitmap(size, host::PixelFormat::Palette8);
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            // All ten indices occur: row 0 holds 0 to 6 and row 1 holds 3 to 9. With only four
            // palette entries, 4 to 9 lie beyond its end.
            bitmap.mutableRow(y)[x] = static_cast<std::uint8_t>((x + 3 * y) % 10);
        }
    }
    bitmap.setPalette(kFourColors);
    ExportSettings settings;
    settings.compactColorTablesOption = 1;
    const ExportResult result = exportGraphic(host::HostGraphic(bitmap), settings);
    ASSERT_TRUE(result.succeeded);
    const DecodedGif decoded(result.bytes);
    ASSERT_TRUE(decoded.ok());
    // Ten colours take a table of 16 entries.
    EXPECT_EQ(decoded.frame(0).ImageDesc.ColorMap->ColorCount, 16);
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            // Indices are compared rather than colours, since 4 to 9 have no colour in the source
            // palette to compare with.
            EXPECT_EQ(decoded.indexAt(0, x, y), bitmap.row(y)[x]);
        }
    }
}

}  // namespace
