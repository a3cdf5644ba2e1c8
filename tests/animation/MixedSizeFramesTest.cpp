// Frames of different sizes, or with transparent pixels, show the same
// screens whether the optimiser runs, is skipped for a screen larger than
// all frames together, or is turned off: every still input stands alone
// over a cleared screen, and an animated GIF input builds on its own frames.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr int kDelay = 10;

RgbaImage filled(int width, int height, Rgba color) {
    return RgbaImage{width, height,
                     std::vector<Rgba>(static_cast<std::size_t>(width) * height, color)};
}

// Opaque except for a transparent square in the middle.
RgbaImage holed(int width, int height, Rgba color) {
    RgbaImage image = filled(width, height, color);
    for (int y = height / 4; y < 3 * height / 4; ++y) {
        for (int x = width / 4; x < 3 * width / 4; ++x) {
            image.pixels[static_cast<std::size_t>(y) * width + x] = {0, 0, 0, 0};
        }
    }
    return image;
}

// An animated GIF of two frames drawn at opposite corners of its screen,
// the first left in place under the second.
GifFile cornerGif() {
    GifFile gif;
    gif.screenWidth = 60;
    gif.screenHeight = 40;
    gif.loopRepetitions = 0;
    for (int k = 0; k < 2; ++k) {
        GifFrame frame;
        frame.left = 40 * k;
        frame.top = 20 * k;
        frame.width = 20;
        frame.height = 20;
        frame.delay = kDelay;
        frame.disposal = DISPOSE_DO_NOT;
        frame.colors = {{static_cast<std::uint8_t>(200 - 150 * k), 90, 40}, {0, 0, 0}};
        frame.indices.assign(400, 0);
        gif.frames.push_back(frame);
    }
    return gif;
}

// One input: a still PNG, or the corner GIF.
struct Input {
    RgbaImage png;
    bool gif = false;
};

Input png(RgbaImage image) {
    return Input{std::move(image), false};
}
Input gifInput() {
    return Input{{}, true};
}

// The still input alone on a transparent screen.
RgbaImage alone(const RgbaImage& image, int screenWidth, int screenHeight) {
    RgbaImage screen = filled(screenWidth, screenHeight, {0, 0, 0, 0});
    const RgbaImage shown = asShown(image);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            screen.pixels[static_cast<std::size_t>(y) * screenWidth + x] = shown.at(x, y);
        }
    }
    return screen;
}

struct MixedCase {
    const char* name;
    std::vector<Input> inputs;
};

void PrintTo(const MixedCase& mixedCase, std::ostream* out) {
    *out << mixedCase.name;
}

const MixedCase kMixedCases[] = {
    // 2,000 frame pixels on a 10,000-pixel screen: the optimiser is skipped.
    {"StripsAcrossAndDown",
     {png(filled(100, 10, {255, 0, 0, 255})), png(filled(10, 100, {0, 0, 255, 255}))}},
    // A full-screen frame among them: the optimiser runs.
    {"StripsAndAFullFrame",
     {png(filled(100, 10, {255, 0, 0, 255})), png(filled(10, 100, {0, 0, 255, 255})),
      png(holed(100, 100, {0, 160, 0, 255})), png(filled(100, 10, {255, 255, 0, 255}))}},
    {"TransparentHoles",
     {png(holed(40, 30, {255, 0, 0, 255})), png(holed(40, 30, {0, 0, 255, 255})),
      png(filled(40, 30, {0, 99, 0, 255})), png(holed(40, 30, {90, 90, 90, 255}))}},
    // A smaller still after an animated GIF: everything the GIF drew goes.
    {"StillAfterAnimation", {gifInput(), png(filled(30, 30, {0, 0, 250, 255}))}},
    {"StillAfterAnimationAmongFullFrames",
     {png(filled(60, 40, {9, 9, 9, 255})), gifInput(), png(filled(30, 30, {0, 0, 250, 255})),
      png(filled(60, 40, {250, 250, 250, 255}))}},
};

class MixedSizeFrames : public ::testing::TestWithParam<std::tuple<MixedCase, const char*>> {};

TEST_P(MixedSizeFrames, ShowTheSameScreensOnEveryPath) {
    const MixedCase& mixed = std::get<0>(GetParam());
    const std::string path = std::get<1>(GetParam());
    ScratchDirectory scratch;
    std::vector<std::string> arguments = {"--animate"};
    if (!path.empty()) arguments.push_back(path);
    int screenWidth = 0;
    int screenHeight = 0;
    const GifFile corners = cornerGif();
    for (std::size_t i = 0; i < mixed.inputs.size(); ++i) {
        const Input& input = mixed.inputs[i];
        const std::filesystem::path file =
            scratch / ("in" + std::to_string(i) + (input.gif ? ".gif" : ".png"));
        writeFileBytes(file, input.gif ? encodeGif(corners) : encodePng(rgbaPng(input.png)));
        arguments.push_back(file.string());
        screenWidth = std::max(screenWidth, input.gif ? corners.screenWidth : input.png.width);
        screenHeight = std::max(screenHeight, input.gif ? corners.screenHeight : input.png.height);
    }
    std::vector<RgbaImage> expected;
    for (const Input& input : mixed.inputs) {
        if (!input.gif) {
            expected.push_back(alone(input.png, screenWidth, screenHeight));
            continue;
        }
        const std::optional<GifFile> decoded = decodeGif(encodeGif(corners));
        ASSERT_TRUE(decoded);
        for (const ShownFrame& frame : viewerFrames(*decoded)) {
            expected.push_back(alone(frame.image, screenWidth, screenHeight));
        }
    }
    const std::filesystem::path output = scratch / "out.gif";
    arguments.insert(arguments.end(), {"--delay", std::to_string(kDelay), "-o", output.string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(output);
    ASSERT_TRUE(gif);
    const std::vector<RgbaImage> shown =
        screensAtInputTimes(viewerFrames(*gif), std::vector<int>(expected.size(), kDelay));
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sameScreen(expected[i], shown[i])) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MixedSizeFrames,
                         ::testing::Combine(::testing::ValuesIn(kMixedCases),
                                            ::testing::Values("", "--no-optimize")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)).empty() ? "Optimized"
                                                                                  : "Whole");
                         });

}  // namespace
