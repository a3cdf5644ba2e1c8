// --quality as one knob: files shrink and look worse as Q falls. An explicit
// --lossy lets frames that fit in 255 colours give up exactness; without it
// they stay exact.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <random>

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

// The PNG files exported as an animation at the quality, a frame each.
Export exportAnimationAt(const ScratchDirectory& scratch, int quality,
                         const std::vector<std::string>& paths) {
    std::vector<std::string> arguments = {"--quality", std::to_string(quality), "--animate",
                                          "--delay", std::to_string(kDelay)};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    return exportFrames(scratch, arguments, paths.size());
}

double meanPsnr(const std::vector<RgbaImage>& expected, const std::vector<RgbaImage>& shown) {
    double sum = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) sum += psnr(expected[k], shown[k]);
    return sum / double(expected.size());
}

// PSNR of the brightness the eye sees most (Rec. 601 luma) over the pixels
// opaque in both.
double brightnessPsnr(const RgbaImage& expected, const RgbaImage& actual) {
    const auto luma = [](const Rgba& pixel) {
        return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
    };
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        if (expected.pixels[i][3] != 255 || actual.pixels[i][3] != 255) continue;
        const double difference = luma(expected.pixels[i]) - luma(actual.pixels[i]);
        sum += difference * difference;
        ++count;
    }
    if (count == 0 || sum == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// A grainy picture faded into another in quarters, a step of the fade a
// frame: every screen has thousands of colours.
std::vector<RgbaImage> grainyFade(std::initializer_list<int> steps) {
    const RgbaImage from = noisyImage(96, 64, 11);
    RgbaImage to = noisyImage(96, 64, 12);
    for (auto& pixel : to.pixels) std::swap(pixel[0], pixel[2]);
    std::vector<RgbaImage> frames;
    for (const int step : steps) {
        RgbaImage frame = from;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                frame.pixels[i][c] = static_cast<std::uint8_t>(
                    (from.pixels[i][c] * (4 - step) + to.pixels[i][c] * step + 2) / 4);
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

// The first picture held, faded into the other and that one held.
std::vector<RgbaImage> grainyCrossFade() {
    return grainyFade({0, 0, 1, 2, 3, 4, 4});
}

// Cells of 2 x 2 pixels over a dark ground, coloured by a gradient over the
// screen, a tenth of them turned on or off each frame: a game of life whose
// frames change too little to get colours of their own by default.
std::vector<RgbaImage> colouredCells() {
    constexpr int kWidth = 128;
    constexpr int kHeight = 96;
    constexpr int kCell = 2;
    std::mt19937 random(5);
    std::vector<bool> alive(std::size_t(kWidth / kCell) * (kHeight / kCell));
    for (std::size_t i = 0; i < alive.size(); ++i) alive[i] = random() % 2 == 0;
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 6; ++k) {
        RgbaImage frame{kWidth, kHeight, {}};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool on = alive[std::size_t(y / kCell) * (kWidth / kCell) + x / kCell];
                frame.pixels.push_back(
                    on ? Rgba{static_cast<std::uint8_t>(90 + x * 160 / kWidth),
                              static_cast<std::uint8_t>(230 - y * 60 / kHeight),
                              static_cast<std::uint8_t>(80 + (x + y) * 170 / (kWidth + kHeight)),
                              255}
                       : Rgba{18, 20, 32, 255});
            }
        }
        frames.push_back(frame);
        for (std::size_t i = 0; i < alive.size(); ++i) {
            if (random() % 10 == 0) alive[i] = !alive[i];
        }
    }
    return frames;
}

struct FinestCase {
    const char* name;
    std::vector<RgbaImage> (*frames)();
    // The frames whose brightness is measured.
    std::size_t first;
    std::size_t last;
    // The least mean brightness PSNR --quality 100 must reach over them.
    double floor;
};

// At the highest qualities colours are chosen for brightness first, fitted
// to a frame's exact colours rather than histogram cells, and a frame that
// changes a twentieth of the screen gets colours of its own: the first
// frame of a cross-fade and the changing cells of the game of life keep
// their brightness closer than shared colours fitted to cells' means did.
TEST(Quality, HighestKeepsBrightnessClose) {
    const FinestCase cases[] = {
        {"grainy cross-fade, first frame", grainyCrossFade, 0, 1, 36.25},
        {"coloured cells, later frames", colouredCells, 1, 6, 50.5},
    };
    for (const FinestCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<RgbaImage> frames = test.frames();
        ScratchDirectory scratch;
        const Export result =
            exportAnimationAt(scratch, 100, writePngFrames(scratch.path(), frames));
        ASSERT_EQ(result.shown.size(), frames.size());
        double sum = 0;
        for (std::size_t k = test.first; k < test.last; ++k) {
            sum += brightnessPsnr(frames[k], result.shown[k]);
        }
        const double mean = sum / double(test.last - test.first);
        EXPECT_GE(mean, test.floor) << "PSNR " << mean;
        for (const RgbaImage& frame : frames) EXPECT_GT(distinctOpaqueColors(frame), 255u);
    }
}

// At the highest qualities the picture a fade ends on, held for half a
// second, is drawn again once the fade stops with colours fitted to what the
// fade's colours left furthest: shown with two palettes, it comes out a
// decibel and more above the same picture exported as a still, where the
// colours the fade left on screen came no closer than the still.
TEST(Quality, HighestRedrawsAHeldPictureBeyondAStill) {
    constexpr double kGainOverStill = 1;
    const std::vector<RgbaImage> frames = grainyFade({0, 1, 2, 3, 4, 4, 4, 4, 4, 4});
    ScratchDirectory scratch;
    const std::vector<std::string> paths = writePngFrames(scratch.path(), frames);
    const Export animation = exportAnimationAt(scratch, 98, paths);
    const Export still = exportFrames(scratch, {"--quality", "98", paths.back()}, 1);
    ASSERT_EQ(animation.shown.size(), frames.size());
    ASSERT_EQ(still.shown.size(), 1u);
    const double stillPsnr = psnr(frames.back(), still.shown.front());
    // The frame that ends the fade is shown a tenth of a second before the
    // picture is drawn again.
    for (std::size_t k = 5; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_GE(psnr(frames[k], animation.shown[k]), stillPsnr + kGainOverStill)
            << "still " << stillPsnr;
    }
    EXPECT_GT(distinctOpaqueColors(frames.back()), 255u);
}

// The squared RGB distance of two pixels.
int squaredDistance(const Rgba& a, const Rgba& b) {
    int sum = 0;
    for (std::size_t c = 0; c < 3; ++c) sum += (int(a[c]) - int(b[c])) * (int(a[c]) - int(b[c]));
    return sum;
}

// At the highest qualities a frame with colours of its own also fits them
// to the pixels that stay on screen furthest from their source, and draws
// those again where that halves their error: the cells of the game of life
// that live on come closer frame by frame, where they kept the colours of
// the frame that drew them, and no pixel that stays moves away from its
// source. The cells living through every frame are measured.
TEST(Quality, HighestBringsStillCellsCloser) {
    constexpr double kGainOverFirstFrame = 3;
    const std::vector<RgbaImage> frames = colouredCells();
    ScratchDirectory scratch;
    const std::vector<std::string> paths = writePngFrames(scratch.path(), frames);
    for (const int quality : {96, 100}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const Export result = exportAnimationAt(scratch, quality, paths);
        ASSERT_EQ(result.shown.size(), frames.size());
        std::vector<bool> still(frames.front().pixels.size(), true);
        for (const RgbaImage& frame : frames) {
            for (std::size_t i = 0; i < still.size(); ++i) {
                still[i] = still[i] && frame.pixels[i] == frames.front().pixels[i];
            }
        }
        const auto stillPsnr = [&](const RgbaImage& shown) {
            double sum = 0;
            double count = 0;
            for (std::size_t i = 0; i < still.size(); ++i) {
                if (!still[i]) continue;
                sum += squaredDistance(frames.front().pixels[i], shown.pixels[i]);
                count += 3;
            }
            return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / (sum / count));
        };
        for (std::size_t k = 1; k < frames.size(); ++k) {
            for (std::size_t i = 0; i < still.size(); ++i) {
                if (frames[k].pixels[i] != frames[k - 1].pixels[i]) continue;
                ASSERT_LE(squaredDistance(frames[k].pixels[i], result.shown[k].pixels[i]),
                          squaredDistance(frames[k].pixels[i], result.shown[k - 1].pixels[i]))
                    << "frame " << k << ", pixel " << i;
            }
        }
        const double first = stillPsnr(result.shown.front());
        EXPECT_GE(stillPsnr(result.shown.back()), first + kGainOverFirstFrame) << "first " << first;
    }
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
