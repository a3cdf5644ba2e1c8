// The animation options end to end: identical frames merge, long delays
// split, a scene cut gets colours of its own, --fps sets the delays, and
// --no-optimize writes whole frames exactly as before the optimiser.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string_view>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

const std::filesystem::path kData = ANIMATION_TEST_DATA;
constexpr std::string_view kKeptWithoutTransparency =
    "[Zidora.Common/Filter/Graphic/Export/GIF]\nKeepTransparency = 0\n";

RgbaImage filled(int width, int height, Rgba color) {
    return RgbaImage{width, height,
                     std::vector<Rgba>(static_cast<std::size_t>(width) * height, color)};
}

// A frame that differs from the others of its seed only in one pixel.
RgbaImage markedFrame(int seed, int mark) {
    RgbaImage image = filled(24, 16, {static_cast<std::uint8_t>(seed * 60), 100, 150, 255});
    image.pixels[static_cast<std::size_t>(mark)] = {255, 255, 255, 255};
    return image;
}

std::vector<std::string> pngArguments(const ScratchDirectory& scratch,
                                      const std::vector<RgbaImage>& frames) {
    std::vector<std::string> arguments = {"--animate"};
    const std::vector<std::string> inputs = writePngFrames(scratch.path(), frames);
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return arguments;
}

std::vector<int> delaysOf(const GifFile& gif) {
    std::vector<int> delays;
    for (const GifFrame& frame : gif.frames) delays.push_back(frame.delay);
    return delays;
}

TEST(IdenticalFrames, MergeWithTheirDelaysSummed) {
    ScratchDirectory scratch;
    const RgbaImage a = markedFrame(1, 0), b = markedFrame(1, 5);
    const std::optional<GifFile> gif =
        exportAndDecode(scratch.path(), pngArguments(scratch, {a, a, a, b, b, a}));
    ASSERT_TRUE(gif);
    EXPECT_EQ(delaysOf(*gif), (std::vector<int>{30, 20, 10}));
    const std::vector<ShownFrame> shown = viewerFrames(*gif);
    EXPECT_TRUE(sameScreen(a, shown[0].image));
    EXPECT_TRUE(sameScreen(b, shown[1].image));
    EXPECT_TRUE(sameScreen(a, shown[2].image));
}

TEST(IdenticalFrames, SplitWhereTheSumPassesTheLongestGifDelay) {
    ScratchDirectory scratch;
    const RgbaImage a = markedFrame(2, 0), b = markedFrame(2, 7);
    std::vector<std::string> arguments = pngArguments(scratch, {a, a, a, b});
    arguments.insert(arguments.end(), {"--delay", "40000"});
    const std::optional<GifFile> gif = exportAndDecode(scratch.path(), arguments);
    ASSERT_TRUE(gif);
    EXPECT_EQ(delaysOf(*gif), (std::vector<int>{65535, 54465, 40000}));
    const std::vector<ShownFrame> shown = viewerFrames(*gif);
    EXPECT_TRUE(sameScreen(a, shown[0].image));
    EXPECT_TRUE(sameScreen(a, shown[1].image));
    EXPECT_TRUE(sameScreen(b, shown[2].image));
}

// The frame that lasts longer than GIF holds is split into pieces; where the
// next frame shows transparency over it, it restores the background only
// after its last piece, so it stays on screen for its whole time.
TEST(IdenticalFrames, SplitBeforeTransparencyClearOnlyAfterTheLastPiece) {
    ScratchDirectory scratch;
    const RgbaImage a = markedFrame(2, 0);
    RgbaImage holed = a;
    for (std::size_t i = 30; i < 60; ++i) holed.pixels[i] = {0, 0, 0, 0};
    std::vector<std::string> arguments = pngArguments(scratch, {a, a, a, holed});
    arguments.insert(arguments.end(), {"--delay", "40000"});
    const std::optional<GifFile> gif = exportAndDecode(scratch.path(), arguments);
    ASSERT_TRUE(gif);
    EXPECT_EQ(delaysOf(*gif), (std::vector<int>{65535, 54465, 40000}));
    EXPECT_NE(gif->frames[0].disposal, DISPOSE_BACKGROUND);
    EXPECT_EQ(gif->frames[1].disposal, DISPOSE_BACKGROUND);
    const std::vector<ShownFrame> shown = viewerFrames(*gif);
    EXPECT_TRUE(sameScreen(a, shown[0].image));
    EXPECT_TRUE(sameScreen(a, shown[1].image));
    EXPECT_TRUE(sameScreen(holed, shown[2].image));
}

// Fine grain over a colour wash: far more than 255 colours.
RgbaImage washImage(int width, int height, bool warm, std::uint32_t seed) {
    RgbaImage image = noisyImage(width, height, seed);
    for (auto& pixel : image.pixels) {
        if (warm) {
            pixel = {static_cast<std::uint8_t>(128 + pixel[0] / 2),
                     static_cast<std::uint8_t>(pixel[1] / 4),
                     static_cast<std::uint8_t>(pixel[2] / 4), 255};
        } else {
            pixel = {static_cast<std::uint8_t>(pixel[0] / 4),
                     static_cast<std::uint8_t>(pixel[1] / 4),
                     static_cast<std::uint8_t>(128 + pixel[2] / 2), 255};
        }
    }
    return image;
}

TEST(SceneCut, GetsColoursAsGoodAsItsOwn) {
    ScratchDirectory scratch;
    const RgbaImage warm = washImage(96, 64, true, 3), cold = washImage(96, 64, false, 4);
    // The frame after the cut alone, as a still image.
    writeFileBytes(scratch / "cold.png", encodePng(rgbaPng(cold)));
    const ProgramResult still = runProgram(
        scratch.path(), {(scratch / "cold.png").string(), "-o", (scratch / "cold.gif").string()});
    ASSERT_EQ(still.exitStatus, 0) << still.standardError;
    const std::optional<GifFile> stillGif = decodeGifFile(scratch / "cold.gif");
    ASSERT_TRUE(stillGif);
    const double stillPsnr = psnr(cold, viewerFrames(*stillGif).front().image);

    const std::optional<GifFile> gif =
        exportAndDecode(scratch.path(), pngArguments(scratch, {warm, warm, cold, cold}));
    ASSERT_TRUE(gif);
    const std::vector<RgbaImage> shown = screensAtInputTimes(viewerFrames(*gif), {10, 10, 10, 10});
    // Allowing for what the LZW-friendly colour choice gives up (about
    // half a dB here).
    EXPECT_GE(psnr(cold, shown[2]), stillPsnr - 1.0);
    EXPECT_GE(psnr(warm, shown[0]), stillPsnr - 1.5);
}

TEST(FramesPerSecond, SetsTheDelaysOfEveryFrame) {
    ScratchDirectory scratch;
    std::vector<RgbaImage> frames;
    for (int i = 0; i < 7; ++i) frames.push_back(markedFrame(3, i));
    std::vector<std::string> arguments = pngArguments(scratch, frames);
    arguments.insert(arguments.end(), {"--fps", "15"});
    const std::optional<GifFile> gif = exportAndDecode(scratch.path(), arguments);
    ASSERT_TRUE(gif);
    EXPECT_EQ(delaysOf(*gif), (std::vector<int>{7, 7, 6, 7, 7, 6, 7}));
}

TEST(FramesPerSecond, CannotBeCombinedWithADelay) {
    ScratchDirectory scratch;
    std::vector<std::string> arguments = pngArguments(scratch, {markedFrame(1, 0)});
    arguments.insert(arguments.end(),
                     {"--fps", "15", "--delay", "5", "-o", (scratch / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("--fps"), std::string::npos) << result.standardError;
}

// The kept option "Keep transparency" cleared hands the filter frames
// without masks, which only whole frames survive.
TEST(KeptTransparencyCleared, GivesWholeOpaqueFrames) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch / "config" / "gifexport");
    writeFileBytes(scratch / "config" / "gifexport" / "filter-options",
                   std::vector<std::uint8_t>(kKeptWithoutTransparency.begin(),
                                             kKeptWithoutTransparency.end()));
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 3; ++k) {
        RgbaImage frame = filled(20, 12, {0, 0, 0, 0});
        for (int x = 0; x < 4; ++x) frame.pixels[std::size_t(4) * k + x] = {9, 99, 199, 255};
        frames.push_back(frame);
    }
    const std::optional<GifFile> gif =
        exportAndDecode(scratch.path(), pngArguments(scratch, frames));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), frames.size());
    for (const GifFrame& frame : gif->frames) {
        EXPECT_EQ(frame.width, 20);
        EXPECT_EQ(frame.height, 12);
        EXPECT_EQ(frame.transparentIndex, -1);
    }
}

// A screen far larger than its frames is not worth canvases of its size.
TEST(HugeScreen, WithTinyFramesKeepsThemWhole) {
    ScratchDirectory scratch;
    GifFile input;
    input.screenWidth = 65535;
    input.screenHeight = 65535;
    input.loopRepetitions = 0;
    for (int k = 0; k < 2; ++k) {
        GifFrame frame;
        frame.left = 60000 + k;
        frame.top = 50000;
        frame.width = 2;
        frame.height = 1;
        frame.delay = 10;
        frame.colors = {{10, 20, 30}, {200, 100, 0}};
        frame.indices = {0, 1};
        input.frames.push_back(frame);
    }
    writeFileBytes(scratch / "in.gif", encodeGif(input));
    // A budget that admits the screen: by default a screen over the budget is
    // refused from the header alone.
    const std::optional<GifFile> gif = exportAndDecode(
        scratch.path(),
        {"--max-pixels", std::to_string(std::uint64_t{1} << 33), (scratch / "in.gif").string()});
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 2u);
    EXPECT_EQ(gif->frames[1].left, 60001);
    EXPECT_EQ(gif->frames[1].top, 50000);
}

TEST(HugeScreen, ResizedWithTinyFramesResamplesThemOnTheirOwn) {
    ScratchDirectory scratch;
    GifFile input;
    input.screenWidth = 65535;
    input.screenHeight = 65535;
    input.loopRepetitions = 0;
    for (int k = 0; k < 2; ++k) {
        GifFrame frame;
        frame.left = 60000 + 100 * k;
        frame.top = 50000;
        frame.width = 200;
        frame.height = 100;
        frame.delay = 10;
        // The second frame shows the first through its transparency, which
        // would ask for compositing were the screen not so much larger.
        frame.transparentIndex = k == 0 ? -1 : 0;
        frame.colors = {{10, 20, 30}, {200, 100, 0}};
        frame.indices.assign(200 * 100, 1);
        frame.indices[0] = 0;
        input.frames.push_back(frame);
    }
    writeFileBytes(scratch / "in.gif", encodeGif(input));
    const std::optional<GifFile> gif =
        exportAndDecode(scratch.path(), {"--max-pixels", std::to_string(std::uint64_t{1} << 33),
                                         "--width", "655", (scratch / "in.gif").string()});
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screenWidth, 655);
    EXPECT_EQ(gif->screenHeight, 655);
}

struct WholeFramesCase {
    const char* name;
    std::vector<std::string> inputs;
    const char* expected;
};

void PrintTo(const WholeFramesCase& wholeFramesCase, std::ostream* out) {
    *out << wholeFramesCase.name;
}

class NoOptimize : public ::testing::TestWithParam<WholeFramesCase> {};

// The expected files were written by gifexport before animations were
// optimised. Their inputs have few colours, so the bytes do not depend on
// the quantiser.
TEST_P(NoOptimize, WritesTheWholeFramesAsBefore) {
    ScratchDirectory scratch;
    std::vector<std::string> arguments = {"--no-optimize"};
    if (GetParam().inputs.size() > 1) arguments.push_back("--animate");
    for (const std::string& input : GetParam().inputs)
        arguments.push_back((kData / input).string());
    arguments.insert(arguments.end(), {"-o", (scratch / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(readFileBytes(scratch / "out.gif"), readFileBytes(kData / GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoOptimize,
    ::testing::Values(WholeFramesCase{"TransparentPngs",
                                      {"banded1.png", "banded2.png", "banded3.png"},
                                      "banded-whole.gif"},
                      WholeFramesCase{"AnimatedGif", {"moving.gif"}, "moving-whole.gif"}),
    [](const ::testing::TestParamInfo<WholeFramesCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
