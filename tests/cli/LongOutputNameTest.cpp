// Output names up to the longest a directory takes are written like any
// other: through a temporary file beside them, renamed over them.
#include <gtest/gtest.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Few enough colours to come back exactly.
RgbaImage fourColourImage() {
    // The index modulo 4 gives levels 0, 80, 160 and 240, paired with 255, 175, 95 and 15 in the
    // second channel.
    RgbaImage image{8, 4, {}};
    for (int index = 0; index < image.width * image.height; ++index) {
        const auto level = static_cast<std::uint8_t>(index % 4 * 80);
        image.pixels.push_back({level, static_cast<std::uint8_t>(255 - level), 40, 255});
    }
    return image;
}

class LongOutputName : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongOutputName, IsWrittenAndNothingElseStays) {
    ScratchDirectory scratch;
    const RgbaImage image = fourColourImage();
    const std::filesystem::path input = scratch / "in.png";
    writeFileBytes(input, encodePng(rgbaPng(image)));
    // The outputs get a directory of their own so that its listing can be compared exactly: the
    // input is not in it, and a leftover temporary file would show as an extra entry.
    const std::filesystem::path outputs = scratch / "outputs";
    std::filesystem::create_directory(outputs);
    // The parameter counts the whole name, so 255 gives 251 letters and ".gif"; below 4 the
    // unsigned subtraction would wrap.
    const std::string name = std::string(GetParam() - 4, 'g') + ".gif";

    const ProgramResult result =
        runProgram(scratch.path(), {input.string(), "-o", (outputs / name).string()});

    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(directoryEntries(outputs), std::vector<std::string>{name});
    const std::optional<GifFile> gif = decodeGifFile(outputs / name);
    ASSERT_TRUE(gif.has_value());
    ASSERT_EQ(gif->frames.size(), 1u);
    EXPECT_TRUE(framePixelsMatch(gif->frames.front(), image));
}

// Where names are limited to 255 bytes, the last length leaves no room for a suffix appended to
// form a temporary name.
INSTANTIATE_TEST_SUITE_P(NameLengths, LongOutputName,
                         ::testing::Values(std::size_t{240}, std::size_t{250}, std::size_t{255}),
                         ::testing::PrintToStringParamName());

}  // namespace
