// Every PNG colour type and bit depth goes through gifexport and comes back
// from giflib with the same pixels, transparent exactly where alpha < 128.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// The 851 pixels outnumber the 256 colours a GIF frame can hold, which leaves room for each index
// to occur. As 37 is no multiple of 8, rows of 1-, 2- or 4-bit samples end inside a byte: 37
// one-bit samples take 4 bytes and 5 bits.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// describe() tests only for None and Transparency. Alpha samples follow from the colour type's
// channel count, so Channel must go with a type that has them.
enum class Alpha { None, Channel, Transparency };

struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    Alpha alpha;
    bool interlaced = false;
};

// A colour per index that no other index shares.
Rgb distinctColor(int index) {
    // Red is the index itself, which alone keeps indices 0 to 255 apart; from 256 on the colours
    // repeat. Index 200 gives {200, 55, 120}, as 1400 & 0xFF is 120.
    return {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(255 - index),
            static_cast<std::uint8_t>((index * 7) & 0xFF)};
}

// Alpha values around the 128 threshold and at the ends.
std::uint8_t alphaFor(int index) {
    static constexpr std::uint8_t kAlphas[] = {255, 0, 127, 128, 200, 1, 254, 64};
    // The table repeats after 8, so index 10 gives 127, just transparent, and index 11 gives 128,
    // just opaque. The index must not be negative.
    return kAlphas[index % 8];
}

PngDescription describe(const PngCase& testCase) {
    PngDescription png;
    png.width = kWidth;
    png.height = kHeight;
    png.colorType = testCase.colorType;
    png.bitDepth = testCase.bitDepth;
    png.interlaced = testCase.interlaced;
    const bool sixteen = testCase.bitDepth == 16;
    // Multiplying by 257 repeats the byte in both halves of a 16-bit sample: 128 becomes 0x8080
    // and 255 becomes 0xFFFF. Reducing to 8 bits, by the high byte or by scaling, gives the start
    // value back.
    const auto scaled = [sixteen](int value) {
        return static_cast<std::uint16_t>(sixteen ? value * 257 : value);
    };
    // 16-bit images stay at 256 levels too, because more colours could not come back exactly from
    // one GIF palette.
    const int levels = testCase.bitDepth >= 8 ? 256 : 1 << testCase.bitDepth;
    // With transparency one palette slot goes to it, so at most 255 colours.
    const int colorCount = testCase.alpha == Alpha::None ? 256 : 255;
    if (testCase.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Spreads the entries over the whole range: 4 levels use colours 0, 85, 170 and 255, while
        // 256 levels use each index once.
        for (int i = 0; i < levels; ++i)
            png.palette.push_back(distinctColor(i * 255 / std::max(1, levels - 1)));
        if (testCase.alpha == Alpha::Transparency) {
            for (int i = 0; i < levels; ++i) png.paletteAlpha.push_back(alphaFor(i));
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The modulus keeps the index within both the sample range and the colour budget. The
            // last pixel, x 36 and y 22, has 252 + 814 = 1066: index 42 of 256, 46 of 255, or 2 of
            // 4.
            const int index = (x * 7 + y * kWidth) % std::min(levels, colorCount);
            switch (testCase.colorType) {
                case PNG_COLOR_TYPE_PALETTE:
                    png.samples.push_back(static_cast<std::uint16_t>(index));
                    break;
                case PNG_COLOR_TYPE_GRAY:
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    png.samples.push_back(testCase.bitDepth < 8 ? static_cast<std::uint16_t>(index)
                                                                : scaled(index));
                    break;
                default: {
                    const Rgb color = distinctColor(index);
                    for (const std::uint8_t channel : color) png.samples.push_back(scaled(channel));
                }
            }
            // An even channel count means alpha comes last: 2 for grey with alpha, 4 for RGBA. Its
            // value follows x + y rather than the index, so one colour can occur both visible and
            // hidden.
            if (pngChannels(testCase.colorType) % 2 == 0)
                png.samples.push_back(scaled(alphaFor(x + y)));
        }
    }
    // Index 0 is at the first pixel, so the transparent sample is 0 for grey and {0, 255, 0} for
    // 8-bit RGB. The other 254 colours differ from it and stay opaque. A palette is left out
    // because its alpha is held per entry.
    if (testCase.alpha == Alpha::Transparency && testCase.colorType != PNG_COLOR_TYPE_PALETTE) {
        // The sample of the first pixel becomes transparent wherever it occurs.
        const int channels = pngChannels(testCase.colorType);
        png.transparentSample = {png.samples[0], channels == 3 ? png.samples[1] : std::uint16_t{0},
                                 channels == 3 ? png.samples[2] : std::uint16_t{0}};
    }
    return png;
}

class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, DecodesToTheInputPixels) {
    ScratchDirectory scratch;
    const PngDescription png = describe(GetParam());
    writeFileBytes(scratch / "in.png", encodePng(png));

    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif) << "giflib cannot read the output";
    ASSERT_EQ(gif->frames.size(), 1u);
    EXPECT_EQ(gif->screenWidth, kWidth);
    EXPECT_EQ(gif->screenHeight, kHeight);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), expectedRgba(png)));
}

// Depths follow what PNG allows: 1 to 16 bits for grey, up to 8 for a palette, 8 or 16 for the
// rest. The lambda at the end makes each case's name the test's suffix, so names must be unique
// and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryColorTypeAndDepth, PngRoundTrip,
    ::testing::Values(PngCase{"Gray1", PNG_COLOR_TYPE_GRAY, 1, Alpha::None},
                      PngCase{"Gray2", PNG_COLOR_TYPE_GRAY, 2, Alpha::None},
                      PngCase{"Gray4", PNG_COLOR_TYPE_GRAY, 4, Alpha::None},
                      PngCase{"Gray8", PNG_COLOR_TYPE_GRAY, 8, Alpha::None},
                      PngCase{"Gray16", PNG_COLOR_TYPE_GRAY, 16, Alpha::None},
                      PngCase{"Gray8Trns", PNG_COLOR_TYPE_GRAY, 8, Alpha::Transparency},
                      PngCase{"Gray16Trns", PNG_COLOR_TYPE_GRAY, 16, Alpha::Transparency},
                      PngCase{"GrayAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, Alpha::Channel},
                      PngCase{"GrayAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, Alpha::Channel},
                      PngCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, Alpha::None},
                      PngCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, Alpha::None},
                      PngCase{"Rgb8Trns", PNG_COLOR_TYPE_RGB, 8, Alpha::Transparency},
                      PngCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, Alpha::Channel},
                      PngCase{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, Alpha::Channel},
                      PngCase{"Rgba8Adam7", PNG_COLOR_TYPE_RGB_ALPHA, 8, Alpha::Channel, true},
                      PngCase{"Palette1Trns", PNG_COLOR_TYPE_PALETTE, 1, Alpha::Transparency},
                      PngCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, Alpha::None},
                      PngCase{"Palette4Trns", PNG_COLOR_TYPE_PALETTE, 4, Alpha::Transparency},
                      PngCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, Alpha::None},
                      PngCase{"Palette8Trns", PNG_COLOR_TYPE_PALETTE, 8, Alpha::Transparency}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// Interlaced images are read pass by pass and placed at the end; small
// sizes leave some of the seven passes empty, which libpng skips.
class InterlacedPngSize : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(InterlacedPngSize, DecodesToTheInputPixels) {
    ScratchDirectory scratch;
    const auto [width, height] = GetParam();
    RgbaImage image{width, height, {}};
    // The hidden pixels move one column right on each row: x 0 and 3 on row 0, x 1 and 4 on row 1.
    // Neighbouring rows therefore have different masks.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Fewer than 255 colours, so none is quantised away.
            const Rgb color = distinctColor((x * 5 + y * 11) % 200);
            // Every third pixel transparent, for the mask's placement too.
            const std::uint8_t alpha = (x + 2 * y) % 3 == 0 ? 0 : 255;
            image.pixels.push_back({color[0], color[1], color[2], alpha});
        }
    }
    // The opaque round comes first, on a copy, so image keeps its alpha for the second. Both use
    // the same file names, so the program has to replace the earlier out.gif; the first pixel,
    // opaque and then transparent, tells the two apart.
    for (const bool withAlpha : {false, true}) {
        RgbaImage input = image;
        if (!withAlpha) {
            for (auto& pixel : input.pixels) pixel[3] = 255;
        }
        PngDescription png = rgbaPng(input);
        png.interlaced = true;
        writeFileBytes(scratch / "in.png", encodePng(png));
        const ProgramResult result = runProgram(
            scratch.path(), {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->frames.size(), 1u);
        EXPECT_TRUE(framePixelsMatch(gif->frames.front(), input)) << width << "x" << height;
    }
}

// 1x1 fills only Adam7's first pass and 2x1 adds the sixth. 1x5 uses the first, third, fifth and
// seventh; 3x3 leaves the second and third empty, as they start at column 4 and row 4. 9x9 reaches
// beyond one 8x8 block and leaves no pass empty.
INSTANTIATE_TEST_SUITE_P(Sizes, InterlacedPngSize,
                         ::testing::Values(std::make_pair(1, 1), std::make_pair(2, 1),
                                           std::make_pair(1, 5), std::make_pair(3, 3),
                                           std::make_pair(5, 2), std::make_pair(9, 9),
                                           std::make_pair(64, 17)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

// A grey JPEG decodes to at most 256 levels, so the GIF holds exactly what
// libjpeg decodes, and nothing is transparent.
TEST(JpegImport, DecodesToTheLevelsLibjpegDecodes) {
    ScratchDirectory scratch;
    constexpr int kJpegWidth = 48;
    constexpr int kJpegHeight = 32;
    std::vector<std::uint8_t> levels;
    // The levels climb by 5 a column and 3 a row and wrap at 256: the last pixel has 235 + 93 =
    // 328, so 72.
    for (int y = 0; y < kJpegHeight; ++y) {
        for (int x = 0; x < kJpegWidth; ++x)
            levels.push_back(static_cast<std::uint8_t>((x * 5 + y * 3) % 256));
    }
    const std::vector<std::uint8_t> jpeg = encodeGrayJpeg(kJpegWidth, kJpegHeight, levels);
    writeFileBytes(scratch / "in.jpg", jpeg);

    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "in.jpg").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    // JPEG is lossy, so the pixels to expect come from decoding the same bytes, not from levels.
    const std::vector<std::uint8_t> decoded = decodeGrayJpeg(jpeg);
    RgbaImage expected{kJpegWidth, kJpegHeight, {}};
    for (const std::uint8_t level : decoded) expected.pixels.push_back({level, level, level, 255});
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 1u);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), expected));
}

// The format comes from the first bytes, not from the name.
TEST(FormatRecognition, GoesByContentNotByName) {
    ScratchDirectory scratch;
    PngDescription png = describe({"Rgb8", PNG_COLOR_TYPE_RGB, 8, Alpha::None});
    writeFileBytes(scratch / "picture.jpg", encodePng(png));
    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "picture.jpg").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), expectedRgba(png)));
}

// ISA-L, which inflates a PNG's image data, is loaded only for a PNG:
// without it a GIF still exports, and a PNG fails with the library's name,
// the input's status and no output.
TEST(PngInput, NeedsIsalOnlyForAPng) {
    ScratchDirectory scratch;
    const PngDescription png = describe({"Rgb8", PNG_COLOR_TYPE_RGB, 8, Alpha::None});
    writeFileBytes(scratch / "in.png", encodePng(png));
    // Makes the GIF input while ISA-L can still be loaded, and from the same picture, so the PNG's
    // description also tells what again.gif must hold.
    ASSERT_EQ(runProgram(scratch.path(),
                         {(scratch / "in.png").string(), "-o", (scratch / "in.gif").string()})
                  .exitStatus,
              0);
    const std::filesystem::path broken = scratch / "broken";
    std::filesystem::create_directory(broken);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program starts.
    std::ofstream(broken / GIFEXPORT_ISAL_LIBRARY) << "not a library\n";
    ProgramOptions withoutIsal;
    // The dynamic linker searches LD_LIBRARY_PATH before the system's directories, so it meets the
    // text file instead of an installed library.
    withoutIsal.environment = {"LD_LIBRARY_PATH=" + broken.string()};

    const ProgramResult fromGif = runProgram(
        scratch.path(), {(scratch / "in.gif").string(), "-o", (scratch / "again.gif").string()},
        withoutIsal);
    EXPECT_EQ(fromGif.exitStatus, 0) << fromGif.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "again.gif");
    ASSERT_TRUE(gif);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), expectedRgba(png)));

    const ProgramResult fromPng = runProgram(
        scratch.path(), {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()},
        withoutIsal);
    EXPECT_EQ(fromPng.exitStatus, 2);
    EXPECT_NE(fromPng.standardError.find(GIFEXPORT_ISAL_LIBRARY), std::string::npos)
        << fromPng.standardError;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.gif"));
}

// Colours under transparent pixels must not crowd the palette: 255 visible
// colours plus hidden pixels of 200 other colours still come back exactly.
TEST(HiddenColors, TakeNoPaletteEntries) {
    ScratchDirectory scratch;
    RgbaImage image{40, 20, {}};
    // Of the 800 pixels the first 255 are visible, which with the transparent slot fills a
    // 256-entry palette. The 545 others run through all 200 hidden colours; counted together there
    // would be 455 colours, too many to keep exactly.
    for (int i = 0; i < image.width * image.height; ++i) {
        if (i < 255) {
            const Rgb color = distinctColor(i);
            image.pixels.push_back({color[0], color[1], color[2], 255});
        } else {
            // Hidden colours have equal red and green, which distinctColor() cannot give for these
            // indices, since i and 255 - i never match. Pixel 300 is {100, 100, 155, 0}.
            const int hidden = i % 200;
            image.pixels.push_back({static_cast<std::uint8_t>(hidden),
                                    static_cast<std::uint8_t>(hidden),
                                    static_cast<std::uint8_t>(255 - hidden), 0});
        }
    }
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(image)));
    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), image));
}

}  // namespace
