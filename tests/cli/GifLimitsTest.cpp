// GIF stores sizes in 16 bits: an image wider than 65535 pixels is refused
// with status 1 instead of being written with a truncated width, and so is
// an animation of more than 65535 frames, whether it is assembled with
// --animate or read from one GIF.
#include <gtest/gtest.h>

#include "AddressSanitizer.hpp"
#include "ExportChecks.hpp"
#include "ProgramRun.hpp"
#include "ThreadSanitizer.hpp"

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

// A 1x1 GIF of `frameCount` one-pixel frames.
std::vector<std::uint8_t> gifOfFrames(std::size_t frameCount) {
    std::vector<std::uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                                     0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    // An image descriptor at (0, 0) of 1x1, then clear, index 0, end.
    const std::uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00};
    for (std::size_t i = 0; i < frameCount; ++i)
        gif.insert(gif.end(), std::begin(frame), std::end(frame));
    gif.push_back(0x3B);
    return gif;
}

constexpr std::size_t kMostFrames = 65535;
constexpr char kTooManyFrames[] =
    "too large for GIF: 65536 frames, at most 65535 fit in one animation";

class FrameLimit : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef GIFEXPORT_TEST_UNDER_ASAN
        // giflib grows its list of images by one entry per frame, and
        // AddressSanitizer's realloc always copies: 65,535 frames take
        // quadratic time there.
        GTEST_SKIP() << "65,535 frames are quadratic under AddressSanitizer";
#endif
#ifdef GIFEXPORT_TEST_UNDER_TSAN
        // The frames go through one thread, access by access under
        // ThreadSanitizer: 65,535 of them take more than ten minutes there.
        GTEST_SKIP() << "65,535 frames take too long under ThreadSanitizer";
#endif
        std::filesystem::create_directory(outputs_);
    }

    ProgramResult exportTo(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-o", (outputs_ / "out.gif").string()});
        return runProgram(scratch_.path(), arguments);
    }

    std::string input(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        writeFileBytes(scratch_ / name, bytes);
        return (scratch_ / name).string();
    }

    ScratchDirectory scratch_;
    const std::filesystem::path outputs_ = scratch_ / "outputs";
};

TEST_F(FrameLimit, TheMostFramesOfOneGifAreWritten) {
    // Whole frames: the optimiser would merge these identical ones.
    const ProgramResult result =
        exportTo({"--no-optimize", input("most.gif", gifOfFrames(kMostFrames))});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(outputs_ / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames.size(), kMostFrames);
}

// One frame too many fails alike on both ways of getting there.
TEST_F(FrameLimit, OneFrameTooManyFailsAsWithAnimate) {
    RgbaImage pixel{1, 1, {{1, 2, 3, 255}}};
    const std::vector<ProgramResult> results = {
        exportTo({input("many.gif", gifOfFrames(kMostFrames + 1))}),
        exportTo({"--animate", input("most.gif", gifOfFrames(kMostFrames)),
                  input("one.png", encodePng(rgbaPng(pixel)))})};
    for (const ProgramResult& result : results) {
        EXPECT_EQ(result.exitStatus, 1) << result.standardError;
        EXPECT_NE(result.standardError.find(kTooManyFrames), std::string::npos)
            << result.standardError;
    }
    EXPECT_TRUE(directoryEntries(outputs_).empty());
}

}  // namespace
