// GIF stores sizes in 16 bits: an image wider than 65535 pixels is refused
// with status 1 instead of being written with a truncated width.
#include <gtest/gtest.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

struct LimitCase {
    const char* name;
    int width;
    int height;
    int exitStatus;
};

class GifLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(GifLimits, SizesBeyondSixteenBitsAreRefused) {
    ScratchDirectory scratch;
    const LimitCase& limit = GetParam();
    RgbaImage image{limit.width, limit.height,
                    std::vector<std::array<std::uint8_t, 4>>(
                        static_cast<std::size_t>(limit.width) * limit.height, {1, 2, 3, 255})};
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(image)));
    const std::filesystem::path outputs = scratch / "outputs";
    std::filesystem::create_directory(outputs);

    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "in.png").string(), "-o", (outputs / "out.gif").string()});

    EXPECT_EQ(result.exitStatus, limit.exitStatus) << result.standardError;
    if (limit.exitStatus == 0) {
        const std::optional<GifFile> gif = decodeGifFile(outputs / "out.gif");
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->screenWidth, limit.width);
        EXPECT_EQ(gif->screenHeight, limit.height);
    } else {
        EXPECT_NE(result.standardError.find("too large for GIF"), std::string::npos)
            << result.standardError;
        EXPECT_TRUE(directoryEntries(outputs).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifLimits,
                         ::testing::Values(LimitCase{"WidestThatFits", 65535, 1, 0},
                                           LimitCase{"OneColumnTooWide", 65536, 1, 1},
                                           LimitCase{"OneRowTooTall", 1, 65536, 1}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
