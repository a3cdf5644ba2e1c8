// --colors N caps every frame's palette at N entries, the transparency entry
// included: giflib's reading of the file uses at most N distinct indices,
// and an image that already has at most N colours keeps them exactly.
#include <gtest/gtest.h>

#include <set>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Works on the raw index bytes, so the transparency index counts as one entry, and two entries
// holding the same colour count twice.
std::size_t indicesUsed(const GifFrame& frame) {
    return std::set<std::uint8_t>(frame.indices.begin(), frame.indices.end()).size();
}

// Counts distinct RGB values over the opaque pixels only. Duplicate palette entries collapse into
// one here and the transparency entry is left out, so callers that need it against the budget add
// 1 themselves.
std::size_t colorsShown(const GifFrame& frame) {
    std::set<Rgb> colors;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (!frame.transparentAt(x, y)) colors.insert(frame.colorAt(x, y));
        }
    }
    return colors.size();
}

// Clears alpha on rows 0, 4, 8 and so on, leaving the colour bytes alone. The image is taken by
// value, so the argument passed in changes only if the caller assigns the result back. A 64-row
// image gets 16 clear rows.
RgbaImage withTransparentStripes(RgbaImage image) {
    for (int y = 0; y < image.height; y += 4) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x][3] = 0;
        }
    }
    return image;
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits. The
// colour count is the whole budget, transparency entry included.
struct BudgetCase {
    const char* name;
    int colors;
    bool transparent;
    bool dither;
};

class ColorBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ColorBudget, DecodedFramesUseAtMostThatManyEntries) {
    const BudgetCase& c = GetParam();
    ScratchDirectory scratch;
    RgbaImage source = noisyImage(96, 64, 11);
    if (c.transparent) source = withTransparentStripes(source);
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(source)));
    std::vector<std::string> arguments = {"--colors", std::to_string(c.colors),
                                          (scratch / "in.png").string(), "-o",
                                          (scratch / "out.gif").string()};
    if (!c.dither) arguments.push_back("--no-dither");
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(gif->frames.size(), 1u);
    const GifFrame& frame = gif->frames.front();
    EXPECT_LE(indicesUsed(frame), static_cast<std::size_t>(c.colors));
    // TwoWithTransparency leaves room for a single visible colour: 1 + 1 <= 2. The lower bound
    // that follows uses integer division, so a budget of 3 asks for at least 2 entries and 255 for
    // at least 191.
    EXPECT_LE(colorsShown(frame) + (c.transparent ? 1 : 0), static_cast<std::size_t>(c.colors));
    // The budget is used, not wasted: a noisy photo needs every entry.
    EXPECT_GE(colorsShown(frame) + (c.transparent ? 1 : 0),
              static_cast<std::size_t>(c.colors) * 3 / 4);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            ASSERT_EQ(frame.transparentAt(x, y), source.at(x, y)[3] < kOpaqueFrom);
        }
    }
}

// Covers both ends of the range, 2 and 256, and 255 just below the top. With transparency, the 256
// case allows at most 255 visible colours.
INSTANTIATE_TEST_SUITE_P(Budgets, ColorBudget,
                         ::testing::Values(BudgetCase{"Two", 2, false, true},
                                           BudgetCase{"Three", 3, false, false},
                                           BudgetCase{"Sixteen", 16, false, true},
                                           BudgetCase{"SixteenWithTransparency", 16, true, true},
                                           BudgetCase{"TwoWithTransparency", 2, true, false},
                                           BudgetCase{"TwoHundredFiftyFive", 255, false, true},
                                           BudgetCase{"All", 256, true, true}),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) {
                             return std::string(info.param.name);
                         });

// Eight colours in stripes.
RgbaImage eightColorImage() {
    RgbaImage image{24, 16, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Stripes are three pixels wide, so 24 columns show each c from 0 to 7 once. Red alone
            // (c * 30) keeps the eight colours distinct, and no channel overflows a byte: c = 7
            // gives 210, 60, 27.
            const int c = (x / 3) % 8;
            image.pixels.push_back({static_cast<std::uint8_t>(c * 30),
                                    static_cast<std::uint8_t>(200 - c * 20),
                                    static_cast<std::uint8_t>((c * 77) % 256), 255});
        }
    }
    return image;
}

TEST(ColorBudget, AnImageWithinTheBudgetKeepsItsColoursExactly) {
    ScratchDirectory scratch;
    const RgbaImage source = eightColorImage();
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(source)));
    const ProgramResult result = runProgram(
        scratch.path(),
        {"--colors", "8", (scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    // Dithering is not switched off here, so exact pixels also show that it adds no noise when the
    // colours already fit.
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), source));
}

TEST(ColorBudget, AppliesToEveryFrameOfAnAnimation) {
    ScratchDirectory scratch;
    std::vector<std::string> arguments = {"--animate", "--colors", "5"};
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const std::filesystem::path input = scratch / ("f" + std::to_string(seed) + ".png");
        writeFileBytes(input, encodePng(rgbaPng(noisyImage(40, 30, seed))));
        arguments.push_back(input.string());
    }
    arguments.insert(arguments.end(), {"-o", (scratch / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 3u);
    // Checked frame by frame: the budget of 5 applies to each palette, not to the animation's
    // total. Transparent pixels are not counted.
    for (const GifFrame& frame : gif->frames) EXPECT_LE(colorsShown(frame), 5u);
}

}  // namespace
