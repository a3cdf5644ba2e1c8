// A GIF whose frames leave unchanged pixels transparent, as FFmpeg and
// gifsicle write them, resized: what a viewer shows must be the source's
// composited frames resized, not frames resized with holes where they lean
// on the frames before them.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kSide = 11;
constexpr int kStep = 4;
constexpr int kMoves = 8;
constexpr int kBackgroundColors = 200;
constexpr std::uint8_t kTransparent = 255;
// Resampled with the frames' holes, the square shows outlines where its
// edges meet the unchanged pixels: about 28 dB here. Composited first, the
// output stays within the colour reduction's error of the composited source
// scaled by a plain 2x2 average: 34 to 36 dB.
constexpr double kMinPsnr = 31.0;

std::uint8_t backgroundIndex(int x, int y) {
    return static_cast<std::uint8_t>((x + y) % kBackgroundColors);
}

bool inSquare(int x, int y, int move) {
    const int left = 7 + kStep * move;
    return x >= left && x < left + kSide && y >= 21 && y < 21 + kSide;
}

std::vector<Rgb> palette() {
    std::vector<Rgb> colors;
    for (int i = 0; i < kBackgroundColors; ++i) {
        colors.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(60 + i / 2),
                          static_cast<std::uint8_t>(230 - i)});
    }
    while (colors.size() < 256) {
        const int k = int(colors.size()) - kBackgroundColors;
        colors.push_back({250, static_cast<std::uint8_t>(4 * k), 20});
    }
    return colors;
}

// A graded background, then a square moving right by less than its side:
// each later frame covers the square's old and new places and leaves what
// does not change (the overlap) transparent.
GifFile squareOverTexture() {
    GifFile gif;
    gif.screenWidth = kWidth;
    gif.screenHeight = kHeight;
    gif.loopRepetitions = 0;
    const auto shownIndex = [](int x, int y, int move) {
        return inSquare(x, y, move) ? static_cast<std::uint8_t>(kBackgroundColors)
                                    : backgroundIndex(x, y);
    };
    for (int move = 0; move < kMoves; ++move) {
        GifFrame frame;
        frame.delay = 10;
        frame.colors = palette();
        frame.transparentIndex = kTransparent;
        if (move == 0) {
            frame.width = kWidth;
            frame.height = kHeight;
        } else {
            frame.left = 7 + kStep * (move - 1);
            frame.top = 21;
            frame.width = kSide + kStep;
            frame.height = kSide;
        }
        for (int y = frame.top; y < frame.top + frame.height; ++y) {
            for (int x = frame.left; x < frame.left + frame.width; ++x) {
                const std::uint8_t now = shownIndex(x, y, move);
                const bool unchanged = move > 0 && now == shownIndex(x, y, move - 1);
                frame.indices.push_back(unchanged ? kTransparent : now);
            }
        }
        gif.frames.push_back(frame);
    }
    return gif;
}

RgbaImage halved(const RgbaImage& image) {
    RgbaImage half{image.width / 2, image.height / 2, {}};
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            std::array<std::uint8_t, 4> pixel{0, 0, 0, 255};
            for (int c = 0; c < 3; ++c) {
                const int sum = image.at(2 * x, 2 * y)[c] + image.at(2 * x + 1, 2 * y)[c] +
                                image.at(2 * x, 2 * y + 1)[c] + image.at(2 * x + 1, 2 * y + 1)[c];
                pixel[c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
            half.pixels.push_back(pixel);
        }
    }
    return half;
}

TEST(ResizedAnimation, ShowsTheCompositedSourceResized) {
    const GifFile source = squareOverTexture();
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.gif", encodeGif(source));
    const ProgramResult result = runProgram(
        scratch.path(), {"--width", std::to_string(kWidth / 2), (scratch / "in.gif").string(), "-o",
                         (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->screenWidth, kWidth / 2);

    const std::vector<ShownFrame> sourceFrames = viewerFrames(source);
    std::vector<int> delays;
    for (const ShownFrame& frame : sourceFrames) delays.push_back(frame.delay);
    const std::vector<RgbaImage> shown = screensAtInputTimes(viewerFrames(*gif), delays);
    for (std::size_t k = 0; k < sourceFrames.size(); ++k) {
        SCOPED_TRACE("source frame " + std::to_string(k));
        const RgbaImage expected = halved(sourceFrames[k].image);
        EXPECT_TRUE(sameTransparency(expected, shown[k]));
        EXPECT_GE(psnr(expected, shown[k]), kMinPsnr);
    }
}

}  // namespace
