// --resize, --width, --height and --scale resample before colour reduction:
// the sizes and aspect ratios asked for, sharp edges without ringing, no
// halo of hidden colours around transparency, and animations with their
// frame positions scaled alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// One export of a width by height picture with the given options, and the size it must come out
// at. GoogleTest takes name as the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
struct SizeCase {
    const char* name;
    int width;
    int height;
    std::vector<std::string> options;
    int expectedWidth;
    int expectedHeight;
};

class ResizedSize : public ::testing::TestWithParam<SizeCase> {};

// Runs the program on a PNG of the case's size, then decodes the GIF and compares both the screen
// and its one frame, since a frame smaller than its screen would pass a check of the screen alone.
TEST_P(ResizedSize, IsTheOneAskedFor) {
    const SizeCase& c = GetParam();
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(noisyImage(c.width, c.height, 3))));
    std::vector<std::string> arguments = c.options;
    // The case's options come first, each flag and its value as separate arguments, then the input
    // and the output that all cases share.
    arguments.insert(arguments.end(),
                     {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    // A failed run ends the test here, with the program's own message, before the output is
    // decoded.
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screenWidth, c.expectedWidth);
    EXPECT_EQ(gif->screenHeight, c.expectedHeight);
    ASSERT_EQ(gif->frames.size(), 1u);
    EXPECT_EQ(gif->frames.front().width, c.expectedWidth);
    EXPECT_EQ(gif->frames.front().height, c.expectedHeight);
}

// Where only one side is given, the other follows the aspect ratio, rounded to the nearest pixel:
// 200 * 100 / 300 is 66.67, so AspectRounds expects 67. AtLeastOnePixel works out at 2 * 10 / 1000
// = 0.02, which would round to no rows at all, so one is expected. WidthAndHeight gives both sides
// and so leaves the aspect ratio behind.
INSTANTIATE_TEST_SUITE_P(
    Options, ResizedSize,
    ::testing::Values(SizeCase{"ResizeBoth", 200, 100, {"--resize", "50x40"}, 50, 40},
                      SizeCase{"WidthKeepsAspect", 200, 100, {"--width", "50"}, 50, 25},
                      SizeCase{"HeightKeepsAspect", 200, 100, {"--height", "25"}, 50, 25},
                      SizeCase{
                          "WidthAndHeight", 200, 100, {"--width", "30", "--height", "70"}, 30, 70},
                      SizeCase{"AspectRounds", 300, 200, {"--width", "100"}, 100, 67},
                      SizeCase{"ScaleDown", 200, 100, {"--scale", "0.5"}, 100, 50},
                      SizeCase{"ScaleUp", 30, 20, {"--scale", "2.5"}, 75, 50},
                      SizeCase{"AtLeastOnePixel", 1000, 2, {"--width", "10"}, 10, 1},
                      SizeCase{"SameSize", 64, 48, {"--resize", "64x48"}, 64, 48}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Both levels keep well away from 0 and 255, so an overshoot on either side of the edge shows up
// in the result instead of being clipped away.
constexpr std::uint8_t kDark = 64;
constexpr std::uint8_t kLight = 192;
// Three levels either side of the step: Lanczos or Catmull-Rom ring well
// past this, and so would Mitchell-Netravali when enlarging in linear light.
constexpr int kRingingBound = 3;

// Grey kDark left of the middle, kLight right of it.
RgbaImage edgeImage(int width, int height) {
    // The pixels start empty and are appended row by row, so y has to be the outer loop.
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t level = x < width / 2 ? kDark : kLight;
            image.pixels.push_back({level, level, level, 255});
        }
    }
    return image;
}

// The scale stays text because it is passed to the program as it stands; the test parses it only
// to work out how wide the edge may be.
struct EdgeCase {
    const char* name;
    std::string scale;
};

class ResampledEdge : public ::testing::TestWithParam<EdgeCase> {};

// Every row of the source is the same, so the middle row of the result can stand for all: each
// column is checked there for grey and range, then the other rows are compared with it.
TEST_P(ResampledEdge, StaysSharpWithoutRinging) {
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(edgeImage(60, 8))));
    // Dithering would mix palette colours from pixel to pixel, so rows would differ and the
    // columns could not be judged by their level.
    const ProgramResult result = runProgram(
        scratch.path(), {"--scale", GetParam().scale, "--no-dither", (scratch / "in.png").string(),
                         "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    const GifFrame& frame = gif->frames.front();
    int transitionColumns = 0;
    for (int x = 0; x < frame.width; ++x) {
        const Rgb color = frame.colorAt(x, frame.height / 2);
        EXPECT_EQ(color[0], color[1]);
        EXPECT_EQ(color[1], color[2]);
        // The accepted range is 61 to 195. The subtraction is done in int, so it cannot wrap
        // around.
        EXPECT_GE(color[0], kDark - kRingingBound) << "column " << x;
        EXPECT_LE(color[0], kLight + kRingingBound) << "column " << x;
        // Only levels from 68 to 188 count as part of the transition; anything nearer to either
        // side is taken as that side's flat grey.
        if (color[0] > kDark + kRingingBound && color[0] < kLight - kRingingBound) {
            ++transitionColumns;
        }
        for (int y = 0; y < frame.height; ++y) EXPECT_EQ(frame.colorAt(x, y), color);
    }
    // The cubic reaches two source pixels either side of the edge.
    const double scale = std::stod(GetParam().scale);
    EXPECT_GE(transitionColumns, 1);
    // The width allowed grows with the scale: 0.34 gives 1 + 1 = 2 columns, 0.5 gives 3, 2 gives 9
    // and 3 gives 13. A blurrier filter would spread the edge over more.
    EXPECT_LE(transitionColumns, static_cast<int>(std::max(1.0, 4 * scale)) + 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, ResampledEdge,
                         ::testing::Values(EdgeCase{"Third", "0.34"}, EdgeCase{"Half", "0.5"},
                                           EdgeCase{"Double", "2"}, EdgeCase{"Triple", "3"}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.name);
                         });

// Averaging in gamma-encoded values darkens: a fine black and white pattern
// halved must come out near the linear-light mean (188), not 128.
TEST(Resize, AveragesInLinearLight) {
    ScratchDirectory scratch;
    RgbaImage checker{32, 32, {}};
    for (int y = 0; y < checker.height; ++y) {
        for (int x = 0; x < checker.width; ++x) {
            const std::uint8_t level = (x + y) % 2 == 0 ? 0 : 255;
            checker.pixels.push_back({level, level, level, 255});
        }
    }
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(checker)));
    // At 0.25 the 32x32 pattern becomes 8x8, so each output pixel covers 4x4 source pixels, half
    // of them black and half white.
    const ProgramResult result =
        runProgram(scratch.path(), {"--scale", "0.25", "--no-dither", (scratch / "in.png").string(),
                                    "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    const GifFrame& frame = gif->frames.front();
    // The outermost pixels are left out, because there the filter reaches past the border of the
    // pattern.
    for (int y = 1; y + 1 < frame.height; ++y) {
        for (int x = 1; x + 1 < frame.width; ++x) {
            // The pattern is grey, so one channel is enough. The tolerance accepts 182 to 194, far
            // from the 128 of a gamma-encoded mean.
            EXPECT_NEAR(frame.colorAt(x, y)[0], 188, 6) << x << "," << y;
        }
    }
}

// The hidden pixels of a transparent area are red; none of that red may
// bleed into the opaque blue beside it.
TEST(Resize, TransparencyLendsNoColour) {
    ScratchDirectory scratch;
    RgbaImage image{40, 20, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (x < 20) {
                image.pixels.push_back({255, 0, 0, 0});
            } else {
                image.pixels.push_back({0, 0, 255, 255});
            }
        }
    }
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(image)));
    // Going from 40 to 15 columns puts the border at 20 * 15 / 40 = 7.5, inside column 7. Columns
    // 0 to 6 must therefore be transparent and 9 to 14 opaque, while 7 and 8 may be either, but
    // blue wherever they are opaque.
    const ProgramResult result = runProgram(
        scratch.path(),
        {"--resize", "15x9", (scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    const GifFrame& frame = gif->frames.front();
    ASSERT_EQ(frame.width, 15);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (x < 7) {
                EXPECT_TRUE(frame.transparentAt(x, y)) << x << "," << y;
            }
            if (x > 8) {
                ASSERT_FALSE(frame.transparentAt(x, y)) << x << "," << y;
            }
            if (!frame.transparentAt(x, y)) {
                EXPECT_LE(frame.colorAt(x, y)[0], 4) << x << "," << y;
                EXPECT_GE(frame.colorAt(x, y)[2], 250) << x << "," << y;
            }
        }
    }
}

TEST(Resize, ScalesAnAnimationsFramesAndPositions) {
    ScratchDirectory scratch;
    GifFile input;
    input.screenWidth = 40;
    input.screenHeight = 40;
    input.loopRepetitions = 0;
    // A full-screen frame in the first colour, then a 20x20 one at (20, 10) in the second. All
    // these numbers are even, so halving them gives whole pixels and no rounding enters the
    // expected values.
    for (const auto& [left, top, side] : {std::tuple{0, 0, 40}, std::tuple{20, 10, 20}}) {
        GifFrame frame;
        frame.left = left;
        frame.top = top;
        frame.width = side;
        frame.height = side;
        frame.delay = 5;
        frame.colors = {Rgb{200, 30, 30}, Rgb{30, 30, 200}};
        frame.indices.assign(static_cast<std::size_t>(side) * side, left == 0 ? 0 : 1);
        input.frames.push_back(frame);
    }
    writeFileBytes(scratch / "in.gif", encodeGif(input));
    const ProgramResult result = runProgram(
        scratch.path(),
        {"--scale", "0.5", (scratch / "in.gif").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screenWidth, 20);
    EXPECT_EQ(gif->screenHeight, 20);
    // The count is asserted because the second frame is accessed by index below.
    ASSERT_EQ(gif->frames.size(), 2u);
    const GifFrame& second = gif->frames[1];
    EXPECT_EQ(second.left, 10);
    EXPECT_EQ(second.top, 5);
    EXPECT_EQ(second.width, 10);
    EXPECT_EQ(second.height, 10);
    // Scaling changes sizes and positions, never the timing.
    EXPECT_EQ(second.delay, 5);
    EXPECT_EQ(gif->loopRepetitions, 0);
    // One flat colour stays that colour.
    for (int y = 0; y < second.height; ++y) {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        for (int x = 0; x < second.width; ++x) EXPECT_EQ(second.colorAt(x, y), (Rgb{30, 30, 200}));
    }
}

// Inputs of different widths share one --width, so each height has to be worked out from its own
// picture and not carried over from the first.
TEST(Resize, AppliesToEveryExportOfABatch) {
    ScratchDirectory scratch;
    std::vector<std::string> arguments = {"--batch", "--width", "16"};
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path input = scratch / ("in" + std::to_string(i) + ".png");
        writeFileBytes(input, encodePng(rgbaPng(noisyImage(32 * (i + 1), 32, 7))));
        arguments.push_back(input.string());
    }
    // With --batch, -o names a directory, and each GIF in it takes its input's name.
    arguments.insert(arguments.end(), {"-o", (scratch / "out").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    for (int i = 0; i < 3; ++i) {
        const std::optional<GifFile> gif =
            decodeGifFile(scratch / "out" / ("in" + std::to_string(i) + ".gif"));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->screenWidth, 16);
        // The inputs are 32, 64 and 96 wide and 32 high, which gives heights of 16, 8 and 5; the
        // last is 5.33 rounded, so the integer division agrees.
        EXPECT_EQ(gif->screenHeight, 16 / (i + 1));
    }
}

TEST(Resize, BeyondThePixelBudgetIsABadInput) {
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(noisyImage(40, 40, 1))));
    // The input's 1600 pixels fit the budget of 10000; only the enlarged 160x160 = 25600 exceed
    // it, so the refusal must come from the size asked for.
    const ProgramResult result = runProgram(
        scratch.path(), {"--max-pixels", "10000", "--scale", "4", (scratch / "in.png").string(),
                         "-o", (scratch / "out.gif").string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("more than the pixel budget"), std::string::npos)
        << result.standardError;
    // A refused export must leave no output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.gif"));
}

}  // namespace
