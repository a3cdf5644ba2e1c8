// What a viewer shows of an optimised animation: the output decoded with
// giflib and composited, compared with the input frames composited the
// same way, at the times each input frame is due.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <functional>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// In hundredths of a second, the unit of GIF delays. The GIF cases write it into each frame, but
// the PNG cases pass no --delay, so it must equal the delay the program uses by default or the
// totals and due times stop matching.
constexpr int kInputDelay = 10;
// Frames of more than 255 colours are reduced; on these grainy inputs the
// still-image conversion reaches about 33 dB.
constexpr double kMinReducedPsnr = 28.0;

RgbaImage filled(int width, int height, Rgba color) {
    return RgbaImage{width, height,
                     std::vector<Rgba>(static_cast<std::size_t>(width) * height, color)};
}

// Clips the rectangle to the image, so it may lie partly or wholly outside. Pixels are replaced,
// alpha included, with no blending: painting {0, 0, 0, 0} cuts a transparent hole.
void paint(RgbaImage& image, int left, int top, int width, int height, Rgba color) {
    for (int y = std::max(0, top); y < std::min(image.height, top + height); ++y) {
        for (int x = std::max(0, left); x < std::min(image.width, left + width); ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = color;
        }
    }
}

// A two-coloured 8x8 checked sprite.
void paintSprite(RgbaImage& image, int left, int top) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Halving the coordinates makes cells of 2x2 pixels: (3, 0) gives 1 + 0, odd, so
            // yellow; (3, 2) gives 1 + 1, even, so blue.
            const Rgba color =
                (x / 2 + y / 2) % 2 ? Rgba{250, 200, 10, 255} : Rgba{20, 30, 200, 255};
            paint(image, left + x, top + y, 1, 1, color);
        }
    }
}

// The test looks at gif first and ignores pngFrames when it is set, so an input should fill just
// one of the two.
struct AnimationInput {
    std::vector<RgbaImage> pngFrames;  // exported with --animate
    std::optional<GifFile> gif;        // re-exported
};

AnimationInput transparentSpriteOverTransparency() {
    AnimationInput input;
    for (int k = 0; k < 6; ++k) {
        RgbaImage frame = filled(48, 32, {0, 0, 0, 0});
        // A step of 5 is less than the sprite's 8 columns, so each sprite overlaps the one before
        // and also uncovers part of it. Drawing alone cannot make those pixels transparent again
        // in a GIF; the earlier frame has to be disposed of.
        paintSprite(frame, 5 * k, 10 + k);
        input.pngFrames.push_back(frame);
    }
    return input;
}

// An opaque square that jumps clear of where it was: every frame after the
// first draws opaque pixels only, and the one before it clears its square.
AnimationInput squareJumpingOverTransparency() {
    AnimationInput input;
    for (int k = 0; k < 4; ++k) {
        RgbaImage frame = filled(72, 20, {0, 0, 0, 0});
        // Steps of 16 with a side of 12 leave 4 empty columns between one square and the next. The
        // last spans columns 50 to 61 of 72, and its green is 180, still within a byte.
        paint(frame, 2 + 16 * k, 4, 12, 12, {200, static_cast<std::uint8_t>(30 + 50 * k), 60, 255});
        input.pngFrames.push_back(frame);
    }
    return input;
}

AnimationInput spriteOverGrainyPhoto() {
    AnimationInput input;
    for (int k = 0; k < 6; ++k) {
        // The same arguments for each frame keep the grain still, so that only the sprite differs
        // between frames.
        RgbaImage frame = noisyImage(96, 64, 1);
        paintSprite(frame, 7 * k, 20 + 2 * k);
        input.pngFrames.push_back(frame);
    }
    return input;
}

AnimationInput holeMovingThroughGrainyPhoto() {
    AnimationInput input;
    for (int k = 0; k < 5; ++k) {
        RgbaImage frame = noisyImage(80, 48, 2);
        // The hole turns opaque photo pixels transparent on its leading side while the photo
        // returns behind it, so both changes fall in the same step.
        paint(frame, 10 + 9 * k, 12, 10, 10, {0, 0, 0, 0});
        input.pngFrames.push_back(frame);
    }
    return input;
}

// Runs of identical frames: a dot that blinks on a flat slide.
AnimationInput slideWithBlinkingDot() {
    AnimationInput input;
    // Seven inputs in four runs, of 2, 3, 1 and 1 frames. The output may merge a run into one
    // longer frame, which is why screens are compared by time and not by frame number.
    const bool dotShown[] = {true, true, false, false, false, true, false};
    for (bool shown : dotShown) {
        RgbaImage frame = filled(64, 48, {240, 240, 235, 255});
        paint(frame, 4, 4, 40, 3, {30, 30, 30, 255});
        if (shown) paint(frame, 50, 30, 5, 5, {220, 0, 0, 255});
        input.pngFrames.push_back(frame);
    }
    return input;
}

GifFrame gifFrame(int left, int top, int width, int height, int disposal, int transparentIndex,
                  int seed) {
    GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.delay = kInputDelay;
    frame.disposal = disposal;
    frame.transparentIndex = transparentIndex;
    for (int c = 0; c < 16; ++c) {
        frame.colors.push_back({static_cast<std::uint8_t>(c * 16),
                                static_cast<std::uint8_t>(seed * 40 + c),
                                static_cast<std::uint8_t>(200 - c * 5)});
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A transparent ring around a coloured centre.
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // The centre can also hit the transparent index: with seed 1, pixel (1, 1) gets (3 + 1
            // + 1) % 16 = 5, which is see-through when transparentIndex is 5.
            const int index = (x * 3 + y + seed) % 16;
            frame.indices.push_back(static_cast<std::uint8_t>(
                edge && transparentIndex >= 0 ? transparentIndex : index));
        }
    }
    return frame;
}

// A background frame, then a sprite moving over it whose frames all carry
// the given disposal.
AnimationInput gifWithDisposal(int disposal) {
    GifFile gif;
    gif.screenWidth = 40;
    gif.screenHeight = 30;
    gif.loopRepetitions = 0;
    // Fills the screen with opaque pixels and stays in place, so what each sprite's disposal
    // leaves behind is visible against it.
    gif.frames.push_back(gifFrame(0, 0, 40, 30, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, 0));
    for (int k = 0; k < 4; ++k) {
        // Steps of 6 and 3 under a 9x8 sprite make neighbours overlap, and the seed k + 1 gives
        // each its own colours and pattern.
        gif.frames.push_back(gifFrame(3 + 6 * k, 4 + 3 * k, 9, 8, disposal, 5, k + 1));
    }
    AnimationInput input;
    input.gif = gif;
    return input;
}

struct AnimationCase {
    const char* name;
    std::function<AnimationInput()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// object's raw bytes.
void PrintTo(const AnimationCase& animationCase, std::ostream* out) {
    *out << animationCase.name;
}

class OptimizedAnimation : public ::testing::TestWithParam<AnimationCase> {};

TEST_P(OptimizedAnimation, ShowsTheInputFrames) {
    const AnimationInput input = GetParam().make();
    ScratchDirectory scratch;
    std::vector<std::string> arguments;
    std::vector<RgbaImage> expected;
    std::vector<int> delays;
    if (input.gif) {
        writeFileBytes(scratch / "in.gif", encodeGif(*input.gif));
        arguments.push_back((scratch / "in.gif").string());
        // The expected screens are composited by the same function as the output, so the input's
        // own disposals and transparency are already applied.
        for (const ShownFrame& frame : viewerFrames(*input.gif)) {
            expected.push_back(frame.image);
            delays.push_back(frame.delay);
        }
    } else {
        arguments.push_back("--animate");
        for (std::size_t i = 0; i < input.pngFrames.size(); ++i) {
            const auto path = scratch / ("frame" + std::to_string(i) + ".png");
            writeFileBytes(path, encodePng(rgbaPng(input.pngFrames[i])));
            arguments.push_back(path.string());
            expected.push_back(asShown(input.pngFrames[i]));
            delays.push_back(kInputDelay);
        }
    }
    arguments.insert(arguments.end(), {"-o", (scratch / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);

    // Decoders that clear a disposed frame's area to transparent only when
    // it has a transparency index (Pillow, FFmpeg) would otherwise leave a
    // trail.
    for (const GifFrame& frame : gif->frames) {
        if (frame.disposal == DISPOSE_BACKGROUND) {
            EXPECT_GE(frame.transparentIndex, 0);
        }
    }
    const std::vector<ShownFrame> shownFrames = viewerFrames(*gif);
    int inputTotal = 0;
    for (int delay : delays) inputTotal += delay;
    // Frame counts may differ, but the playing time may not: the blinking dot's seven inputs must
    // still add up to 70.
    EXPECT_EQ(totalDelay(shownFrames), inputTotal);
    // Takes one delay per input frame, so shown[k] lines up with expected[k]; the two lists above
    // must grow together.
    const std::vector<RgbaImage> shown = screensAtInputTimes(shownFrames, delays);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("input frame " + std::to_string(k));
        // A GIF colour table holds at most 256 entries, and 255 colours leave one for
        // transparency. Up to there the screen must match exactly; beyond it only the transparency
        // must, with the colours held to a PSNR floor.
        if (distinctOpaqueColors(expected[k]) <= 255) {
            EXPECT_TRUE(sameScreen(expected[k], shown[k]));
        } else {
            EXPECT_TRUE(sameTransparency(expected[k], shown[k]));
            EXPECT_GE(psnr(expected[k], shown[k]), kMinReducedPsnr);
        }
        // Each screen could pass its PSNR floor while unchanged areas flickered from one to the
        // next, so neighbouring pairs are checked too, from the second frame on.
        if (k > 0) {
            EXPECT_TRUE(staticPixelsStay(expected[k - 1], expected[k], shown[k - 1], shown[k]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Animations, OptimizedAnimation,
    ::testing::Values(
        AnimationCase{"TransparentSpriteOverTransparency", transparentSpriteOverTransparency},
        AnimationCase{"SquareJumpingOverTransparency", squareJumpingOverTransparency},
        AnimationCase{"SpriteOverGrainyPhoto", spriteOverGrainyPhoto},
        AnimationCase{"HoleMovingThroughGrainyPhoto", holeMovingThroughGrainyPhoto},
        AnimationCase{"SlideWithBlinkingDot", slideWithBlinkingDot},
        AnimationCase{"GifKeepingFrames", [] { return gifWithDisposal(DISPOSE_DO_NOT); }},
        AnimationCase{"GifRestoringBackground", [] { return gifWithDisposal(DISPOSE_BACKGROUND); }},
        AnimationCase{"GifRestoringPrevious", [] { return gifWithDisposal(DISPOSE_PREVIOUS); }}),
    [](const ::testing::TestParamInfo<AnimationCase>& info) {
        // Becomes part of the test's name, so case names must be unique and made of letters and
        // digits.
        return std::string(info.param.name);
    });

}  // namespace
