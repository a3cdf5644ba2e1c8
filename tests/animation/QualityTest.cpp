// --quality as one knob: files shrink and look worse as Q falls. An explicit
// --lossy lets frames that fit in 255 colours give up exactness; without it
// they stay exact.
#include <gtest/gtest.h>

#include <filesystem>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr int kDelay = 10;

void paint(RgbaImage& image, int left, int top, int side, Rgba color) {
    for (int y = top; y < top + side; ++y) {
        for (int x = left; x < left + side; ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = color;
        }
    }
}

// A grainy photo with a square moving over it.
std::vector<RgbaImage> squareOverGrain() {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 5; ++k) {
        RgbaImage frame = noisyImage(96, 64, 4);
        paint(frame, 8 + 12 * k, 20, 16, {240, 200, 20, 255});
        frames.push_back(frame);
    }
    return frames;
}

struct Export {
    std::uintmax_t bytes = 0;
    std::vector<RgbaImage> shown;
};

Export exportFrames(const ScratchDirectory& scratch, std::vector<std::string> arguments,
                    std::size_t inputFrames) {
    const auto out = scratch / "out.gif";
    arguments.insert(arguments.end(), {"-o", out.string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(out);
    if (!gif) return {};
    return Export{std::filesystem::file_size(out),
                  screensAtInputTimes(viewerFrames(*gif), std::vector<int>(inputFrames, kDelay))};
}

double meanPsnr(const std::vector<RgbaImage>& expected, const std::vector<RgbaImage>& shown) {
    double sum = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) sum += psnr(expected[k], shown[k]);
    return sum / double(expected.size());
}

TEST(Quality, SizeAndLooksFallTogether) {
    const std::vector<RgbaImage> frames = squareOverGrain();
    ScratchDirectory scratch;
    std::vector<std::string> inputs = {"--animate", "--delay", std::to_string(kDelay)};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto path = scratch / ("frame" + std::to_string(i) + ".png");
        writeFileBytes(path, encodePng(rgbaPng(frames[i])));
        inputs.push_back(path.string());
    }
    std::uintmax_t previousBytes = 0;
    double previousPsnr = 0;
    for (const int quality : {100, 80, 60, 40, 20, 5}) {
        SCOPED_TRACE("--quality " + std::to_string(quality));
        std::vector<std::string> arguments = {"--quality", std::to_string(quality)};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const Export result = exportFrames(scratch, arguments, frames.size());
        ASSERT_EQ(result.shown.size(), frames.size());
        const double shownPsnr = meanPsnr(frames, result.shown);
        if (previousBytes != 0) {
            EXPECT_LT(result.bytes, previousBytes);
            EXPECT_LT(shownPsnr, previousPsnr);
        }
        previousBytes = result.bytes;
        previousPsnr = shownPsnr;
    }
}

// Frames of 200 colours of a smooth palette, in grain: a palette GIF that
// needs no colour reduction.
GifFile grainyPaletteGif() {
    GifFile gif;
    gif.screenWidth = 64;
    gif.screenHeight = 48;
    gif.loopRepetitions = 0;
    std::uint32_t state = 7;
    for (int k = 0; k < 4; ++k) {
        GifFrame frame;
        frame.width = gif.screenWidth;
        frame.height = gif.screenHeight;
        frame.delay = kDelay;
        for (int i = 0; i < 200; ++i) {
            frame.colors.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2),
                                    static_cast<std::uint8_t>(255 - i)});
        }
        frame.colors.resize(256, Rgb{0, 0, 0});
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                state = state * 1103515245u + 12345u;
                const int grain = static_cast<int>((state >> 16) % 9) - 4;
                const int level = std::clamp((x + 2 * k) * 3 + grain, 0, 199);
                frame.indices.push_back(static_cast<std::uint8_t>(level));
            }
        }
        gif.frames.push_back(frame);
    }
    return gif;
}

TEST(Lossy, GivenChangesAPaletteGifAndWithoutItTheGifStaysExact) {
    const GifFile source = grainyPaletteGif();
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.gif", encodeGif(source));
    std::vector<RgbaImage> expected;
    for (const ShownFrame& frame : viewerFrames(source)) expected.push_back(frame.image);

    const Export exact = exportFrames(scratch, {(scratch / "in.gif").string()}, expected.size());
    const Export lossy =
        exportFrames(scratch, {"--lossy", "3", (scratch / "in.gif").string()}, expected.size());
    ASSERT_EQ(exact.shown.size(), expected.size());
    ASSERT_EQ(lossy.shown.size(), expected.size());
    bool changed = false;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_TRUE(sameScreen(expected[k], exact.shown[k]));
        EXPECT_TRUE(sameTransparency(expected[k], lossy.shown[k]));
        changed = changed || !sameScreen(expected[k], lossy.shown[k]);
    }
    EXPECT_TRUE(changed);
    EXPECT_LT(lossy.bytes, exact.bytes);
}

}  // namespace
