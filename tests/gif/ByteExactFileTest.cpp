// Whole files, byte for byte, for small graphics whose every byte is known.

#include <gtest/gtest.h>

#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;

// Low byte first, the order GIF uses for its 16-bit fields: 300 (0x012C) becomes 0x2C, 0x01. Test
// values above 255 matter here, because swapped bytes would go unnoticed with a value such as 0.
Bytes u16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

// Builds the 19 bytes that open each file: six of signature, seven of screen descriptor and a
// global colour table of two entries. 0xF0 sets the global table flag, and its low three bits,
// being 0, give the table size of two. The still cases without a logical size or mask expect
// GIF87a; the others expect GIF89a.
Bytes fileHead(const char* signature, std::uint16_t width, std::uint16_t height) {
    return concat({bytesOf(signature),
                   u16(width),
                   u16(height),
                   {0xF0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF}});
}

// The sub-block holds three bytes: the id 0x01 and the 16-bit repeat count, low byte first. The
// count is one less than the host's number of plays, so callers pass 0x01, 0x00 for two plays,
// while 0 stands for endless repetition in both.
Bytes loopExtension(std::uint8_t low, std::uint8_t high) {
    return concat({{0x21, 0xFF, 0x0B}, bytesOf("NETSCAPE2.0"), {0x03, 0x01, low, high, 0x00}});
}

// The delay must already be two encoded bytes, as u16 returns them, because the block length is
// fixed at 4. In the fields byte, bit 0 marks transparency and bits 2 to 4 hold the disposal
// method: 0x0D is method 3 with transparency, 0x09 is method 2 with transparency.
Bytes controlExtension(std::uint8_t fields, const Bytes& delay, std::uint8_t transparentIndex) {
    return concat({{0x21, 0xF9, 0x04, fields}, delay, {transparentIndex, 0x00}});
}

// Descriptor, local colour table padded to 256 entries and the image data of
// a 1x1 frame whose pixel is palette index 0.
Bytes onePixelFrame(const Bytes& paletteBytes, std::uint16_t left = 0, std::uint16_t top = 0,
                    std::uint8_t fields = 0x87) {
    // The palette may hold at most 768 bytes, or the unsigned padding length would wrap around. In
    // the fields byte, 0x87 means a local table of 256 entries, and 0xC7 adds the interlace bit
    // 0x40. The image data starts with code size 8, so its codes are 9 bits wide, packed from the
    // lowest bit: 00 01 04 04 reads as 256 (clear), 0 (the pixel) and 257 (end).
    return concat({{0x2C},
                   u16(left),
                   u16(top),
                   u16(1),
                   u16(1),
                   {fields},
                   paletteBytes,
                   Bytes(768 - paletteBytes.size(), 0x00),
                   {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}});
}

// These constants must stay above kCases, whose expected bytes are put together from them during
// static initialization, which runs in order of definition within a source file.
const Bytes kTrailer = {0x3B};
const Bytes kOpaquePalette = {0x0A, 0x14, 0x1E};
// The transparent colour takes entry 0 and pushes the pixel's own colour to entry 1. A transparent
// pixel is therefore index 0 as well, which lets onePixelFrame serve both palettes with the same
// image data.
const Bytes kTransparentPalette = {0xFC, 0x03, 0xFB, 0x0A, 0x14, 0x1E};
constexpr host::ColorWord kPixelColor = 0x000A141E;
constexpr host::Size kOnePixel{1, 1};

host::HostGraphic onePixelStill() {
    return host::HostGraphic(solidBitmap(kOnePixel, kPixelColor));
}

host::HostGraphic onePixelStillSized(host::Size size, host::MapUnit unit) {
    host::HostGraphic graphic = onePixelStill();
    graphic.setPreferredSize(size, host::MapMode{unit});
    return graphic;
}

host::HostGraphic emptyAnimation(host::Size displaySize, std::uint16_t loopCount) {
    return host::HostGraphic(animationOf({}, displaySize, loopCount));
}

// The loop count of 1 keeps a loop extension out of the expected files, so only the frame's own
// blocks vary. The display size of 300 needs both bytes of each screen dimension.
host::HostGraphic onePixelAnimation(bool transparentPixel, std::int32_t waitTime,
                                    std::int32_t disposal, host::Point position = {}) {
    const host::HostBitmap bitmap = solidBitmap(kOnePixel, kPixelColor);
    host::AnimationFrame frame;
    frame.bitmap =
        transparentPixel
            ? host::MaskedBitmap(bitmap, maskBitmap(kOnePixel, [](auto, auto) { return true; }))
            : host::MaskedBitmap(bitmap);
    frame.position = position;
    frame.waitTime = waitTime;
    frame.disposal = disposal;
    return host::HostGraphic(animationOf({frame}, {300, 300}, 1));
}

struct ByteExactCase {
    const char* name;
    // A function rather than a finished graphic, so that the graphic is built when the test runs
    // and not while the static table is initialized.
    std::function<host::HostGraphic()> graphic;
    std::optional<std::int32_t> interlacedOption;
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ByteExactCase. A failure then shows the case name instead of a dump of the object.
void PrintTo(const ByteExactCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ByteExactFile : public ::testing::TestWithParam<ByteExactCase> {};

TEST_P(ByteExactFile, MatchesEveryByte) {
    ExportSettings settings;
    settings.interlacedOption = GetParam().interlacedOption;
    const ExportResult result = exportGraphic(GetParam().graphic(), settings);
    // An EXPECT, so the byte comparison still runs and reports when the export fails.
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.bytes, GetParam().expected);
}

// The first case spells out its bytes without the frame helpers, which gives an independent check
// on them: 19 head + 10 descriptor + 768 table + 7 image data + 1 trailer = 805.
const ByteExactCase kCases[] = {
    {"OnePixelStillIs805Bytes", onePixelStill, std::nullopt,
     concat({bytesOf("GIF87a"),
             {0x01, 0x00, 0x01, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF},
             {0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x87, 0x0A, 0x14, 0x1E},
             Bytes(765, 0x00),
             {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}})},
    {"InterlacedStillSetsTheDescriptorFlag", onePixelStill, 1,
     concat({fileHead("GIF87a", 1, 1), onePixelFrame(kOpaquePalette, 0, 0, 0xC7), kTrailer})},
    {"AnyNonZeroInterlacedOptionInterlaces", onePixelStill, -7,
     concat({fileHead("GIF87a", 1, 1), onePixelFrame(kOpaquePalette, 0, 0, 0xC7), kTrailer})},
    {"ZeroInterlacedOptionDoesNotInterlace", onePixelStill, 0,
     concat({fileHead("GIF87a", 1, 1), onePixelFrame(kOpaquePalette), kTrailer})},
    {"EmptyAnimationPlayedOnce",
     [] {
         return emptyAnimation({4, 3}, 1);
     },
     std::nullopt,
     {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00,
      0xF0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x3B}},
    {"ScreenDescriptor640x480",
     [] {
         // 640 is 0x0280 and 480 is 0x01E0, so both bytes of each dimension are non-zero and a
         // swap would show.
         return emptyAnimation({640, 480}, 1);
     },
     std::nullopt,
     concat({bytesOf("GIF89a"),
             {0x80, 0x02, 0xE0, 0x01, 0xF0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF},
             kTrailer})},
    {"LoopCount0RepeatsForever",
     [] {
         return emptyAnimation({4, 3}, 0);
     },
     std::nullopt, concat({fileHead("GIF89a", 4, 3), loopExtension(0x00, 0x00), kTrailer})},
    {"LoopCount2RepeatsOnce",
     [] {
         return emptyAnimation({4, 3}, 2);
     },
     std::nullopt, concat({fileHead("GIF89a", 4, 3), loopExtension(0x01, 0x00), kTrailer})},
    {"LoopCount3",
     [] {
         return emptyAnimation({4, 3}, 3);
     },
     std::nullopt, concat({fileHead("GIF89a", 4, 3), loopExtension(0x02, 0x00), kTrailer})},
    {"LoopCount257",
     [] {
         // 257 plays are 256 repeats, 0x0100, which shows that the subtraction carries into the
         // high byte.
         return emptyAnimation({4, 3}, 257);
     },
     std::nullopt, concat({fileHead("GIF89a", 4, 3), loopExtension(0x00, 0x01), kTrailer})},
    {"LoopCount65535",
     [] {
         return emptyAnimation({4, 3}, 65535);
     },
     std::nullopt, concat({fileHead("GIF89a", 4, 3), loopExtension(0xFE, 0xFF), kTrailer})},
    {"TransparentFrameRestoringPrevious", [] { return onePixelAnimation(true, 0, 3); },
     std::nullopt,
     concat({fileHead("GIF89a", 300, 300), controlExtension(0x0D, u16(0), 0),
             onePixelFrame(kTransparentPalette), kTrailer})},
    {"OpaqueFrameKeptHasNoDisposalBits", [] { return onePixelAnimation(false, 0, 2); },
     std::nullopt,
     concat({fileHead("GIF89a", 300, 300), controlExtension(0x00, u16(0), 0),
             onePixelFrame(kOpaquePalette), kTrailer})},
    {"TransparentFrameRestoringBackgroundAfter10", [] { return onePixelAnimation(true, 10, 1); },
     std::nullopt,
     concat({fileHead("GIF89a", 300, 300),
             {0x21, 0xF9, 0x04, 0x09, 0x0A, 0x00, 0x00, 0x00},
             onePixelFrame(kTransparentPalette),
             kTrailer})},
    {"FramePositionAndDelay300",
     [] {
         // 258 is 0x0102, so the left position also uses its high byte, as does the delay of 300.
         return onePixelAnimation(false, 300, 0, {258, 3});
     },
     std::nullopt,
     concat({fileHead("GIF89a", 300, 300), controlExtension(0x00, u16(300), 0),
             onePixelFrame(kOpaquePalette, 258, 3), kTrailer})},
    {"NegativeDelayIsWrittenAsZero", [] { return onePixelAnimation(false, -5, 0); }, std::nullopt,
     concat({fileHead("GIF89a", 300, 300), controlExtension(0x00, u16(0), 0),
             onePixelFrame(kOpaquePalette), kTrailer})},
    {"DelayAbove16BitsSaturates", [] { return onePixelAnimation(false, 70000, 0); }, std::nullopt,
     concat({fileHead("GIF89a", 300, 300), controlExtension(0x00, u16(0xFFFF), 0),
             onePixelFrame(kOpaquePalette), kTrailer})},
    {"DelayOf65536IsNotWrappedToZero", [] { return onePixelAnimation(false, 65536, 0); },
     std::nullopt,
     concat({fileHead("GIF89a", 300, 300), controlExtension(0x00, u16(0xFFFF), 0),
             onePixelFrame(kOpaquePalette), kTrailer})},
    {"TransparentStillWithEmptyMaskHasClearTransparencyBit",
     [] { return host::HostGraphic(host::MaskedBitmap(solidBitmap(kOnePixel, kPixelColor))); },
     std::nullopt,
     concat({fileHead("GIF89a", 1, 1), controlExtension(0x00, u16(0), 0),
             onePixelFrame(kOpaquePalette), kTrailer})},
    {"LogicalSizeInHundredthMillimetres",
     [] {
         // The values pass through unchanged as 32-bit numbers, low byte first: 1234 is 0x04D2 and
         // 5678 is 0x162E. The sub-block length 9 covers the id byte and two such numbers.
         return onePixelStillSized({1234, 5678}, host::MapUnit::HundredthMillimetre);
     },
     std::nullopt,
     concat({fileHead("GIF89a", 1, 1),
             onePixelFrame(kOpaquePalette),
             {0x21, 0xFF, 0x0B},
             bytesOf("VELDRIX 5.0"),
             {0x09, 0x01, 0xD2, 0x04, 0x00, 0x00, 0x2E, 0x16, 0x00, 0x00, 0x00},
             kTrailer})},
    {"LogicalSizeConvertedFromInches",
     [] {
         // One inch is 2540 hundredths of a millimetre (0x09EC), and two are 5080 (0x13D8).
         return onePixelStillSized({1, 2}, host::MapUnit::Inch);
     },
     std::nullopt,
     concat({fileHead("GIF89a", 1, 1),
             onePixelFrame(kOpaquePalette),
             {0x21, 0xFF, 0x0B},
             bytesOf("VELDRIX 5.0"),
             {0x09, 0x01, 0xEC, 0x09, 0x00, 0x00, 0xD8, 0x13, 0x00, 0x00, 0x00},
             kTrailer})},
    {"ZeroLogicalWidthWritesNoLogicalSizeBlock",
     [] { return onePixelStillSized({0, 500}, host::MapUnit::Millimetre); }, std::nullopt,
     concat({fileHead("GIF89a", 1, 1), onePixelFrame(kOpaquePalette), kTrailer})},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ByteExactFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The local colour table always spans 256 entries: the palette's entries,
// then a skip over the rest, which the stream fills with zero bytes.
class ColorTableSpan : public ::testing::TestWithParam<int> {};

TEST_P(ColorTableSpan, EntriesThenZeroesUpTo256) {
    const int colorCount = GetParam();
    // Red equals x, so up to 256 columns give as many different colours. Green is always 7, so no
    // used entry can be mistaken for zero padding.
    const auto colorOf = [](std::int32_t x) {
        return host::makeColor(static_cast<std::uint8_t>(x), 7, static_cast<std::uint8_t>(x / 2));
    };
    const host::HostGraphic graphic(
        rgbBitmap({colorCount, 1}, [&](std::int32_t x, std::int32_t) { return colorOf(x); }));
    const ExportResult result = exportGraphic(graphic);
    ASSERT_TRUE(result.succeeded);

    // Header and screen descriptor (13), global table (6) and image descriptor (10) put the local
    // table at offset 29. This holds only while no extension block precedes the frame.
    constexpr std::size_t kTableStart = 13 + 6 + 10;
    constexpr std::size_t kTableSize = 768;
    // Guards the fixed offsets used below, up to the byte right after the table.
    ASSERT_GT(result.bytes.size(), kTableStart + kTableSize);
    const DecodedGif decoded(result.bytes);
    ASSERT_TRUE(decoded.ok());
    const ColorMapObject* map = decoded.frame(0).ImageDesc.ColorMap;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ColorCount, 256);
    std::vector<host::ColorWord> tableColors;
    for (int i = 0; i < colorCount; ++i) {
        tableColors.push_back(
            host::makeColor(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    }
    std::vector<host::ColorWord> imageColors;
    for (int x = 0; x < colorCount; ++x) imageColors.push_back(colorOf(x));
    // Both lists are sorted because the order of palette entries is not part of what is tested.
    std::sort(tableColors.begin(), tableColors.end());
    std::sort(imageColors.begin(), imageColors.end());
    EXPECT_EQ(tableColors, imageColors);

    // With one colour the padding runs from offset 32 for 765 bytes. With 256 colours the range is
    // empty and the check passes trivially.
    const auto padding = result.bytes.begin() + kTableStart + 3 * colorCount;
    EXPECT_TRUE(std::all_of(padding, result.bytes.begin() + kTableStart + kTableSize,
                            [](std::uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(result.bytes[kTableStart + kTableSize], 0x08) << "image data starts after 768 bytes";
}

// Covers the smallest table, and both a single padding entry and none at the upper limit.
INSTANTIATE_TEST_SUITE_P(EntryCounts, ColorTableSpan, ::testing::Values(1, 2, 255, 256),
                         ::testing::PrintToStringParamName());

}  // namespace
