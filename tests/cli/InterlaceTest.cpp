// --interlaced and --no-interlaced set the filter's "Interlaced" option; the
// pixels giflib decodes are the same either way.
#include <gtest/gtest.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Encodes a small image as PNG, runs the program on it with zero or more interlace flags, and
// decodes the GIF it writes. A case pairs its flags with the expected state of the frame's
// interlace flag; the decoded pixels must match the source image whatever the flags.
struct InterlaceCase {
    const char* name;
    std::vector<std::string> flags;
    bool interlaced;
};

class InterlaceOption : public ::testing::TestWithParam<InterlaceCase> {};

TEST_P(InterlaceOption, SetsTheFlagAndKeepsThePixels) {
    ScratchDirectory scratch;
    // The opaque pixels take 37 x 5 = 185 colours, which together with a transparent entry fit a
    // GIF table of 256, so an exact comparison is possible. The largest row value is 36 * 6 = 216,
    // so no byte wraps.
    RgbaImage image{50, 37, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Rows differ, so a wrong row order shows.
            image.pixels.push_back({static_cast<std::uint8_t>(y * 6),
                                    static_cast<std::uint8_t>(x % 5 * 50), 90,
                                    static_cast<std::uint8_t>(x == y ? 0 : 255)});
        }
    }
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(image)));
    std::vector<std::string> arguments = GetParam().flags;
    arguments.insert(arguments.end(),
                     {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});

    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 1u);
    EXPECT_EQ(gif->frames.front().interlaced, GetParam().interlaced);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), image));
}

// With both flags given the later one counts, and with neither the frame is expected not to be
// interlaced.
INSTANTIATE_TEST_SUITE_P(
    Flags, InterlaceOption,
    ::testing::Values(InterlaceCase{"Interlaced", {"--interlaced"}, true},
                      InterlaceCase{"NotInterlaced", {"--no-interlaced"}, false},
                      InterlaceCase{"LastFlagWins", {"--no-interlaced", "--interlaced"}, true},
                      InterlaceCase{"NothingStored", {}, false}),
    [](const ::testing::TestParamInfo<InterlaceCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
