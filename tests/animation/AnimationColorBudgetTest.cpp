// --colors N with the optimiser: every frame references at most N entries of
// its colour table, the transparency entry counted; screens of at most N - 1
// colours are shown exactly and the others within the error of reducing the
// frame alone to as many colours; the optimiser's own frames already keep
// within N entries, so the filter keeps them as they are; and a smaller
// budget makes a photo-like animation smaller, not larger; --lossy trades
// accuracy for bytes only on frames whose colours are reduced; with two
// entries, frames of an animation without transparency get two colours.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "AnimationChecks.hpp"
#include "AnimationOptimizer.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr int kInputDelay = 10;
constexpr std::uint8_t kOpaque = 255;
// Colours shared by the animation's frames, and pixels that keep the colour
// on screen while their source drifts a little, may cost this much against
// a palette made for the frame alone (these inputs lose about 1 dB).
constexpr double kSharedColorsLoss = 1.5;

void paint(RgbaImage& image, int left, int top, int width, int height, Rgba color) {
    for (int y = std::max(0, top); y < std::min(image.height, top + height); ++y) {
        for (int x = std::max(0, left); x < std::min(image.width, left + width); ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = color;
        }
    }
}

RgbaImage cropped(const RgbaImage& image, int left, int top, int width, int height) {
    RgbaImage crop{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) crop.pixels.push_back(image.at(left + x, top + y));
    }
    return crop;
}

// A window panning across a grainy photo-like image: most pixels change.
std::vector<RgbaImage> photoPan(int width, int height, int frames) {
    const int step = 3;
    const RgbaImage photo = noisyImage(width + step * frames, height + frames, 7);
    std::vector<RgbaImage> pan;
    for (int k = 0; k < frames; ++k) pan.push_back(cropped(photo, step * k, k, width, height));
    return pan;
}

// A transparent hole moving through a still grainy photo: each frame clears
// where the hole arrives and redraws the photo where it left.
std::vector<RgbaImage> holeThroughPhoto() {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 5; ++k) {
        RgbaImage frame = noisyImage(80, 48, 2);
        paint(frame, 10 + 9 * k, 12, 10, 10, {0, 0, 0, 0});
        frames.push_back(frame);
    }
    return frames;
}

// A still photo beside grain that changes every frame, a transparent hole
// moving over both: the area each frame clears is redrawn with the still
// photo's pixels inside it, which must keep the colours they showed.
std::vector<RgbaImage> holeOverStillAndGrain() {
    const RgbaImage still = noisyImage(96, 64, 3);
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 8; ++k) {
        RgbaImage frame = noisyImage(96, 64, 20 + std::uint32_t(k));
        for (int y = 0; y < 64; ++y) {
            std::copy_n(&still.at(0, y), 48, &frame.pixels[std::size_t(y) * 96]);
        }
        paint(frame, 6 + 10 * k, 24, 12, 12, {0, 0, 0, 0});
        frames.push_back(frame);
    }
    return frames;
}

// A one-colour square moving over transparency.
std::vector<RgbaImage> squareOverTransparency() {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 5; ++k) {
        RgbaImage frame{40, 30, std::vector<Rgba>(40 * 30, Rgba{0, 0, 0, 0})};
        paint(frame, 4 * k, 3 + 2 * k, 8, 8, {200, 40, 90, kOpaque});
        frames.push_back(frame);
    }
    return frames;
}

// Three colours on a slide, a dot blinking.
std::vector<RgbaImage> blinkingSlide() {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 6; ++k) {
        RgbaImage frame{64, 48, std::vector<Rgba>(64 * 48, Rgba{240, 240, 235, kOpaque})};
        paint(frame, 4, 4, 40, 3, {30, 30, 30, kOpaque});
        if (k % 3 == 0) paint(frame, 50, 30, 5, 5, {220, 0, 0, kOpaque});
        frames.push_back(frame);
    }
    return frames;
}

std::vector<std::string> pngArguments(const ScratchDirectory& scratch,
                                      const std::vector<RgbaImage>& frames,
                                      const std::string& prefix) {
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto path = scratch / (prefix + std::to_string(i) + ".png");
        writeFileBytes(path, encodePng(rgbaPng(frames[i])));
        arguments.push_back(path.string());
    }
    return arguments;
}

std::optional<GifFile> exportGif(const ScratchDirectory& scratch,
                                 std::vector<std::string> arguments, const std::string& output) {
    arguments.insert(arguments.end(), {"-o", (scratch / output).string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return decodeGifFile(scratch / output);
}

std::vector<std::string> animateArguments(const ScratchDirectory& scratch,
                                          const std::vector<RgbaImage>& frames) {
    std::vector<std::string> arguments = {"--animate", "--delay", std::to_string(kInputDelay)};
    const std::vector<std::string> inputs = pngArguments(scratch, frames, "frame");
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return arguments;
}

bool hasTransparency(const RgbaImage& image) {
    return std::any_of(image.pixels.begin(), image.pixels.end(),
                       [](const Rgba& pixel) { return pixel[3] == 0; });
}

// The frame exported alone with as many colours as the optimiser may give
// it within the budget, as a viewer shows it.
RgbaImage reducedAlone(const ScratchDirectory& scratch, const RgbaImage& frame, int budget) {
    const int colors = hasTransparency(frame) ? budget : budget - 1;
    std::vector<std::string> arguments = {"--colors", std::to_string(colors)};
    const std::vector<std::string> input = pngArguments(scratch, {frame}, "alone");
    arguments.insert(arguments.end(), input.begin(), input.end());
    const std::optional<GifFile> gif = exportGif(scratch, arguments, "alone.gif");
    if (!gif) return {};
    return viewerFrames(*gif).front().image;
}

std::size_t indicesReferenced(const GifFrame& frame) {
    return std::set<std::uint8_t>(frame.indices.begin(), frame.indices.end()).size();
}

struct BudgetCase {
    const char* name;
    std::function<std::vector<RgbaImage>()> make;
    int colors;
};

void PrintTo(const BudgetCase& budgetCase, std::ostream* out) {
    *out << budgetCase.name;
}

const BudgetCase kBudgetCases[] = {
    {"PhotoPanInThree", [] { return photoPan(72, 48, 5); }, 3},
    {"PhotoPanInSixteen", [] { return photoPan(72, 48, 5); }, 16},
    {"PhotoPanIn255", [] { return photoPan(72, 48, 5); }, 255},
    {"HoleThroughPhotoInEight", holeThroughPhoto, 8},
    {"SquareOverTransparencyInTwo", squareOverTransparency, 2},
    {"SlideInFour", blinkingSlide, 4},
    {"SlideInThree", blinkingSlide, 3},
};

class AnimationColorBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(AnimationColorBudget, FramesKeepWithinTheBudgetAndShowTheInput) {
    const BudgetCase& c = GetParam();
    const std::vector<RgbaImage> frames = c.make();
    ScratchDirectory scratch;
    std::vector<std::string> arguments = animateArguments(scratch, frames);
    arguments.insert(arguments.end(), {"--colors", std::to_string(c.colors)});
    const std::optional<GifFile> gif = exportGif(scratch, arguments, "out.gif");
    ASSERT_TRUE(gif);
    for (std::size_t i = 0; i < gif->frames.size(); ++i) {
        EXPECT_LE(indicesReferenced(gif->frames[i]), std::size_t(c.colors)) << "frame " << i;
    }

    const std::vector<ShownFrame> shownFrames = viewerFrames(*gif);
    const std::vector<int> delays(frames.size(), kInputDelay);
    EXPECT_EQ(totalDelay(shownFrames), kInputDelay * int(frames.size()));
    const std::vector<RgbaImage> shown = screensAtInputTimes(shownFrames, delays);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("input frame " + std::to_string(k));
        const RgbaImage expected = asShown(frames[k]);
        const bool exact = distinctOpaqueColors(expected) < std::size_t(c.colors);
        if (exact) {
            EXPECT_TRUE(sameScreen(expected, shown[k]));
        } else {
            EXPECT_TRUE(sameTransparency(expected, shown[k]));
            const double alone = psnr(expected, reducedAlone(scratch, frames[k], c.colors));
            EXPECT_GE(psnr(expected, shown[k]), alone - kSharedColorsLoss);
        }
        // A frame shown exactly after a reduced one mends the colours the
        // reduction gave its static pixels; a reduced frame keeps them.
        if (k > 0 && !exact) {
            EXPECT_TRUE(staticPixelsStay(asShown(frames[k - 1]), expected, shown[k - 1], shown[k]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, AnimationColorBudget, ::testing::ValuesIn(kBudgetCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) {
                             return std::string(info.param.name);
                         });

// Redrawing an area restored to background, a frame spends entries on the
// colours its still pixels showed before, which the grain beside them would
// otherwise use: about 2.4 dB on this input against the frame reduced alone.
constexpr double kStillColorsLoss = 3.0;

// Still pixels in an area that a frame restores to background and the next
// one redraws show the colours they showed before, as they do where no
// area is restored: a viewer sees no flicker where the picture is still.
TEST(AnimationStillPixels, KeepTheirColoursWhereARestoredAreaIsRedrawn) {
    const std::vector<RgbaImage> frames = holeOverStillAndGrain();
    ScratchDirectory scratch;
    const std::optional<GifFile> gif =
        exportGif(scratch, animateArguments(scratch, frames), "out.gif");
    ASSERT_TRUE(gif);
    const bool restores =
        std::any_of(gif->frames.begin(), gif->frames.end(),
                    [](const GifFrame& frame) { return frame.disposal == DISPOSE_BACKGROUND; });
    EXPECT_TRUE(restores);
    const std::vector<RgbaImage> shown =
        screensAtInputTimes(viewerFrames(*gif), std::vector<int>(frames.size(), kInputDelay));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("input frame " + std::to_string(k));
        const RgbaImage expected = asShown(frames[k]);
        EXPECT_TRUE(sameTransparency(expected, shown[k]));
        const double alone = psnr(expected, reducedAlone(scratch, frames[k], 256));
        EXPECT_GE(psnr(expected, shown[k]), alone - kStillColorsLoss);
        if (k > 0) {
            EXPECT_TRUE(staticPixelsStay(asShown(frames[k - 1]), expected, shown[k - 1], shown[k]));
        }
    }
}

// A yellow box moving over blue: two colours, no transparency.
std::vector<RgbaImage> boxOverBlue(bool transparentCorner) {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 4; ++k) {
        RgbaImage frame{48, 32, std::vector<Rgba>(48 * 32, Rgba{20, 40, 200, kOpaque})};
        paint(frame, 6 + 8 * k, 8, 10, 10, {250, 230, 20, kOpaque});
        if (transparentCorner) paint(frame, 40, 24, 8, 8, {0, 0, 0, 0});
        frames.push_back(frame);
    }
    return frames;
}

std::vector<RgbaImage> noiseFrames() {
    std::vector<RgbaImage> frames;
    for (std::uint32_t k = 0; k < 4; ++k) frames.push_back(noisyImage(48, 32, 11 + k));
    return frames;
}

struct TwoColorCase {
    const char* name;
    std::function<std::vector<RgbaImage>()> make;
};

void PrintTo(const TwoColorCase& twoColorCase, std::ostream* out) {
    *out << twoColorCase.name;
}

class TwoColorBudget : public ::testing::TestWithParam<TwoColorCase> {};

// With two entries a frame that needs transparency has one colour left; an
// animation that never shows transparency draws its frames without it, in
// two colours each.
TEST_P(TwoColorBudget, GivesTwoColoursWhereNoFrameNeedsTransparency) {
    const std::vector<RgbaImage> frames = GetParam().make();
    const bool transparent = std::any_of(frames.begin(), frames.end(), hasTransparency);
    ScratchDirectory scratch;
    std::vector<std::string> arguments = animateArguments(scratch, frames);
    arguments.insert(arguments.end(), {"--colors", "2"});
    const std::optional<GifFile> gif = exportGif(scratch, arguments, "out.gif");
    ASSERT_TRUE(gif);
    for (std::size_t i = 0; i < gif->frames.size(); ++i) {
        EXPECT_LE(indicesReferenced(gif->frames[i]), 2u) << "frame " << i;
        if (!transparent) {
            EXPECT_EQ(gif->frames[i].transparentIndex, -1) << "frame " << i;
        }
    }
    const std::vector<RgbaImage> shown =
        screensAtInputTimes(viewerFrames(*gif), std::vector<int>(frames.size(), kInputDelay));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("input frame " + std::to_string(k));
        const RgbaImage expected = asShown(frames[k]);
        EXPECT_TRUE(sameTransparency(expected, shown[k]));
        if (transparent) continue;
        if (distinctOpaqueColors(expected) <= 2) {
            EXPECT_TRUE(sameScreen(expected, shown[k]));
            continue;
        }
        EXPECT_EQ(distinctOpaqueColors(shown[k]), 2u);
        // As good as the frame alone in two colours, within what sharing
        // them over the animation costs.
        RgbaImage alone;
        {
            std::vector<std::string> still = {"--colors", "2"};
            const std::vector<std::string> input = pngArguments(scratch, {frames[k]}, "alone");
            still.insert(still.end(), input.begin(), input.end());
            const std::optional<GifFile> stillGif = exportGif(scratch, still, "alone.gif");
            ASSERT_TRUE(stillGif);
            alone = viewerFrames(*stillGif).front().image;
        }
        EXPECT_GE(psnr(expected, shown[k]), psnr(expected, alone) - kSharedColorsLoss);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TwoColorBudget,
    ::testing::Values(TwoColorCase{"BoxOverBlue", [] { return boxOverBlue(false); }},
                      TwoColorCase{"Noise", noiseFrames},
                      TwoColorCase{"BoxOverBlueWithATransparentCorner",
                                   [] { return boxOverBlue(true); }},
                      TwoColorCase{"SquareOverTransparency", squareOverTransparency}),
    [](const ::testing::TestParamInfo<TwoColorCase>& info) {
        return std::string(info.param.name);
    });

// A smooth colour ramp with a dot moving over it.
std::vector<RgbaImage> rampFrames() {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 4; ++k) {
        RgbaImage frame{128, 48, {}};
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                frame.pixels.push_back({static_cast<std::uint8_t>(2 * x),
                                        static_cast<std::uint8_t>(60 + x / 2),
                                        static_cast<std::uint8_t>(200 - x), kOpaque});
            }
        }
        paint(frame, 10 + 20 * k, 20, 4, 4, {250, 250, 250, kOpaque});
        frames.push_back(frame);
    }
    return frames;
}

// Reduced to three colours, a dithered ramp keeps its local averages close
// to the source's (about 27 dB after a blur); without dithering it falls
// into bands (24 dB). The LZW-friendly colour choice is off: it trades
// the dither pattern for runs.
TEST(AnimationDither, KeepsARampsLocalAveragesWhenHeavilyReduced) {
    constexpr double kMinBlurredPsnr = 26.0;
    const std::vector<RgbaImage> frames = rampFrames();
    ScratchDirectory scratch;
    std::vector<std::string> arguments = animateArguments(scratch, frames);
    arguments.insert(arguments.end(), {"--colors", "4", "--lossy", "0"});
    const std::optional<GifFile> gif = exportGif(scratch, arguments, "out.gif");
    ASSERT_TRUE(gif);
    const std::vector<RgbaImage> shown =
        screensAtInputTimes(viewerFrames(*gif), std::vector<int>(frames.size(), kInputDelay));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_GE(blurredPsnr(frames[k], shown[k]), kMinBlurredPsnr) << "frame " << k;
    }
}

animation::InputFrame inputFrame(const RgbaImage& image) {
    const host::Size size{image.width, image.height};
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    host::HostBitmap mask(size, host::PixelFormat::Mono1);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* rgb = bitmap.mutableRow(y);
        std::uint8_t* bits = mask.mutableRow(y);
        for (int x = 0; x < image.width; ++x, rgb += 3) {
            const Rgba& pixel = image.at(x, y);
            std::copy(pixel.begin(), pixel.begin() + 3, rgb);
            if (pixel[3] == 0) bits[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    return {
        host::MaskedBitmap(bitmap, mask), {0, 0}, kInputDelay, host::kDisposalNotSpecified, true};
}

// The filter reduces a frame that needs more entries than its budget; the
// optimiser's frames never do, so what it chose is what is written.
TEST_P(AnimationColorBudget, OptimizedFramesNeedNoFurtherReduction) {
    const BudgetCase& c = GetParam();
    const std::vector<RgbaImage> images = c.make();
    std::vector<animation::InputFrame> frames;
    for (const RgbaImage& image : images) frames.push_back(inputFrame(image));
    animation::OptimizerSettings settings;
    settings.maxColors = std::size_t(c.colors);
    const host::Size screen{images.front().width, images.front().height};
    const host::HostAnimation optimized = animation::optimizeAnimation(frames, screen, 0, settings);
    for (std::size_t i = 0; i < optimized.frames.size(); ++i) {
        const host::HostBitmap& bitmap = optimized.frames[i].bitmap.bitmap();
        std::set<host::ColorWord> colors;
        for (int y = 0; y < bitmap.sizePixels().height; ++y) {
            for (int x = 0; x < bitmap.sizePixels().width; ++x) {
                colors.insert(bitmap.pixelColor(x, y));
            }
        }
        const std::size_t transparency = optimized.frames[i].bitmap.mask().isEmpty() ? 0 : 1;
        EXPECT_LE(colors.size() + transparency, std::size_t(c.colors)) << "frame " << i;
    }
}

TEST(AnimationColorBudget, MakesAPhotoLikeAnimationSmaller) {
    ScratchDirectory scratch;
    const std::vector<std::string> arguments = animateArguments(scratch, photoPan(160, 120, 8));
    std::vector<std::string> budgeted = arguments;
    budgeted.insert(budgeted.end(), {"--colors", "64"});
    ASSERT_TRUE(exportGif(scratch, arguments, "full.gif"));
    ASSERT_TRUE(exportGif(scratch, budgeted, "budget.gif"));
    EXPECT_LT(std::filesystem::file_size(scratch / "budget.gif"),
              std::filesystem::file_size(scratch / "full.gif"));
}

}  // namespace

// The mean PSNR of what a viewer shows against the input frames.
double meanPsnr(const GifFile& gif, const std::vector<RgbaImage>& frames) {
    const std::vector<RgbaImage> shown =
        screensAtInputTimes(viewerFrames(gif), std::vector<int>(frames.size(), kInputDelay));
    double sum = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) sum += psnr(asShown(frames[k]), shown[k]);
    return sum / double(frames.size());
}

std::uintmax_t exportedBytes(const ScratchDirectory& scratch, const std::vector<RgbaImage>& frames,
                             const std::string& lossy, std::optional<GifFile>& gif) {
    std::vector<std::string> arguments = animateArguments(scratch, frames);
    arguments.insert(arguments.end(), {"--lossy", lossy});
    const std::string output = "lossy" + lossy + ".gif";
    gif = exportGif(scratch, arguments, output);
    return std::filesystem::file_size(scratch / output);
}

// What the LZW-friendly colours may cost this photo-like pan.
constexpr double kLossyLoss = 1.0;

// --lossy trades accuracy for bytes on reduced frames, more for a larger
// factor, and leaves frames that fit the table exact whatever the factor.
TEST(AnimationLossy, TradesAccuracyForBytesOnlyWhereColoursAreReduced) {
    ScratchDirectory scratch;
    const std::vector<RgbaImage> photo = photoPan(160, 120, 8);
    std::optional<GifFile> exact, usual, loose;
    const std::uintmax_t exactBytes = exportedBytes(scratch, photo, "0", exact);
    const std::uintmax_t usualBytes = exportedBytes(scratch, photo, "1", usual);
    const std::uintmax_t looseBytes = exportedBytes(scratch, photo, "3", loose);
    ASSERT_TRUE(exact && usual && loose);
    EXPECT_LT(usualBytes, exactBytes);
    EXPECT_LT(looseBytes, usualBytes);
    // Choices no worse than the reduced colour may even gain; the default
    // factor gives up a fraction of a dB here.
    const double exactPsnr = meanPsnr(*exact, photo);
    EXPECT_GE(meanPsnr(*usual, photo), exactPsnr - kLossyLoss) << exactPsnr;
    EXPECT_GE(meanPsnr(*loose, photo), exactPsnr - kLossyLoss) << exactPsnr;
    EXPECT_LT(meanPsnr(*loose, photo), exactPsnr) << exactPsnr;

    const std::vector<RgbaImage> slide = blinkingSlide();
    std::optional<GifFile> plain, lossy;
    exportedBytes(scratch, slide, "0", plain);
    exportedBytes(scratch, slide, "10", lossy);
    EXPECT_EQ(readFileBytes(scratch / "lossy0.gif"), readFileBytes(scratch / "lossy10.gif"));
}
