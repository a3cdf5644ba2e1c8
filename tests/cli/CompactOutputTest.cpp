// gifexport asks the filter for colour tables sized to each frame's palette;
// --no-optimize keeps the filter's classic layout of 256-entry tables. A GIF
// that comes out of its re-export larger than it went in is named on stderr.
#include <gtest/gtest.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr std::size_t kClassicTableEntries = 256;
// The classic layout of a 1x1 still: 256-entry table, 8-bit codes.
constexpr std::size_t kClassicOnePixelBytes = 805;

RgbaImage filled(int width, int height, Rgba color) {
    return RgbaImage{width, height,
                     std::vector<Rgba>(static_cast<std::size_t>(width) * height, color)};
}

// Four colours in blocks, as a simple drawing has them.
RgbaImage fourColorDrawing() {
    constexpr Rgba kColors[] = {
        {255, 255, 255, 255}, {220, 20, 20, 255}, {20, 20, 220, 255}, {0, 0, 0, 255}};
    RgbaImage image = filled(120, 80, kColors[0]);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                kColors[(x / 30 + y / 20) % 4];
        }
    }
    return image;
}

// A two-coloured sprite moving over a grey field.
std::vector<RgbaImage> movingSprite() {
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 5; ++k) {
        RgbaImage frame = filled(64, 32, {128, 128, 128, 255});
        for (int y = 8; y < 16; ++y) {
            for (int x = 4 + 6 * k; x < 12 + 6 * k; ++x) {
                frame.pixels[static_cast<std::size_t>(y) * frame.width + x] =
                    (x + y) % 2 ? Rgba{250, 200, 10, 255} : Rgba{20, 30, 200, 255};
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

struct LayoutCase {
    const char* name;
    std::vector<RgbaImage> frames;  // one: a still
    bool classic;                   // --no-optimize
    // The most entries any frame's table may hold; the first frame's exactly.
    std::size_t firstFrameEntries;
    std::size_t laterFrameEntries;
};

class CompactOutput : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CompactOutput, TablesFitTheFramesUnlessClassicAskedForAndPixelsStayExact) {
    const LayoutCase& c = GetParam();
    ScratchDirectory scratch;
    std::vector<std::string> arguments;
    if (c.frames.size() > 1) arguments.push_back("--animate");
    if (c.classic) arguments.push_back("--no-optimize");
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        const std::filesystem::path input = scratch / ("f" + std::to_string(i) + ".png");
        writeFileBytes(input, encodePng(rgbaPng(c.frames[i])));
        arguments.push_back(input.string());
    }
    const std::filesystem::path output = scratch / "out.gif";
    arguments.insert(arguments.end(), {"-o", output.string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::optional<GifFile> gif = decodeGifFile(output);
    ASSERT_TRUE(gif);
    ASSERT_FALSE(gif->frames.empty());
    EXPECT_EQ(gif->frames.front().colors.size(), c.firstFrameEntries);
    for (std::size_t i = 1; i < gif->frames.size(); ++i) {
        EXPECT_LE(gif->frames[i].colors.size(), c.laterFrameEntries) << "frame " << i;
    }
    if (c.frames.size() == 1) {
        EXPECT_TRUE(framePixelsMatch(gif->frames.front(), c.frames.front()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CompactOutput,
    ::testing::Values(
        LayoutCase{"OnePixel", {filled(1, 1, {12, 34, 56, 255})}, false, 2, 0},
        LayoutCase{
            "OnePixelClassic", {filled(1, 1, {12, 34, 56, 255})}, true, kClassicTableEntries, 0},
        LayoutCase{"FourColors", {fourColorDrawing()}, false, 4, 0},
        LayoutCase{"FourColorsClassic", {fourColorDrawing()}, true, kClassicTableEntries, 0},
        // Later frames carry the sprite's two colours and transparency.
        LayoutCase{"Sprite", movingSprite(), false, 4, 4},
        LayoutCase{"SpriteClassic", movingSprite(), true, kClassicTableEntries,
                   kClassicTableEntries}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(CompactOutput, NoOptimizeStillGivesTheClassicOnePixelFile) {
    ScratchDirectory scratch;
    const std::filesystem::path input = scratch / "one.png";
    writeFileBytes(input, encodePng(rgbaPng(filled(1, 1, {12, 34, 56, 255}))));
    const std::filesystem::path output = scratch / "one.gif";
    const ProgramResult result =
        runProgram(scratch.path(), {"--no-optimize", input.string(), "-o", output.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(readFileBytes(output).size(), kClassicOnePixelBytes);
}

// A re-export that grows says so with both sizes; one that does not, or
// one asked to be quiet, says nothing.
TEST(ReexportGrowth, IsNamedOnStandardErrorWithBothSizes) {
    ScratchDirectory scratch;
    // The smallest file of one pixel, as gifsicle writes it: a two-entry
    // global table and no local one, where the filter's layout has both.
    const std::vector<std::uint8_t> tiny = {'G',  'I',  'F',  '8',  '7',  'a',  0x01, 0x00, 0x01,
                                            0x00, 0x80, 0x00, 0x00, 0x0C, 0x22, 0x38, 0x00, 0x00,
                                            0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                            0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    const std::filesystem::path input = scratch / "tiny.gif";
    writeFileBytes(input, tiny);
    const std::filesystem::path output = scratch / "out.gif";

    const ProgramResult grew = runProgram(scratch.path(), {input.string(), "-o", output.string()});
    ASSERT_EQ(grew.exitStatus, 0) << grew.standardError;
    const std::string before = std::to_string(std::filesystem::file_size(input));
    const std::string after = std::to_string(std::filesystem::file_size(output));
    ASSERT_GT(std::filesystem::file_size(output), std::filesystem::file_size(input));
    EXPECT_NE(grew.standardError.find("larger"), std::string::npos) << grew.standardError;
    EXPECT_NE(grew.standardError.find(before + " bytes"), std::string::npos) << grew.standardError;
    EXPECT_NE(grew.standardError.find(after + " bytes"), std::string::npos) << grew.standardError;

    const ProgramResult quiet =
        runProgram(scratch.path(), {"--quiet", input.string(), "-o", output.string()});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.standardError;
    EXPECT_EQ(quiet.standardError, "");

    // The classic layout of the same pixel, re-exported compactly, shrinks.
    const std::filesystem::path classic = scratch / "classic.gif";
    ASSERT_EQ(runProgram(scratch.path(), {"--no-optimize", input.string(), "-o", classic.string()})
                  .exitStatus,
              0);
    const ProgramResult shrank =
        runProgram(scratch.path(), {classic.string(), "-o", output.string()});
    ASSERT_EQ(shrank.exitStatus, 0) << shrank.standardError;
    EXPECT_LT(std::filesystem::file_size(output), std::filesystem::file_size(classic));
    EXPECT_EQ(shrank.standardError.find("larger"), std::string::npos) << shrank.standardError;
}

}  // namespace
