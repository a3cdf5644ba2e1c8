// Animations keep their frames, positions, delays, disposals and loop count:
// built from PNG frames with --animate, or re-exported from an animated GIF.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// A frame whose pixels cycle through a few colours, transparent on a
// diagonal band.
RgbaImage bandedFrame(int width, int height, int shift) {
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The pattern repeats every 12 pixels along a row or column. Bands 0 to 2 are
            // transparent and 3 to 11 give nine opaque colours, few enough for one GIF palette
            // without colour reduction. With shift 1, pixel (0, 0) is in band 1 and transparent,
            // while (2, 0) is in band 3 and gets 60, 40, 225.
            const int band = (x + y + shift) % 12;
            const std::uint8_t alpha = band < 3 ? 0 : 255;
            image.pixels.push_back({static_cast<std::uint8_t>(band * 20),
                                    static_cast<std::uint8_t>(shift * 40),
                                    static_cast<std::uint8_t>(255 - band * 10), alpha});
        }
    }
    return image;
}

TEST(AnimateFromPngs, KeepsFramesWithTheGivenDelayDisposalAndLoop) {
    ScratchDirectory scratch;
    std::vector<std::string> arguments = {"--animate"};
    std::vector<RgbaImage> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(bandedFrame(30, 20, i));
        const std::filesystem::path input = scratch / ("frame" + std::to_string(i) + ".png");
        writeFileBytes(input, encodePng(rgbaPng(frames.back())));
        arguments.push_back(input.string());
    }
    // Delay 7 and loop count 3 differ from the defaults that the next test expects (10 and 0), so
    // an ignored option cannot pass unnoticed.
    const std::vector<std::string> options = {
        "--delay",    "7",          "--loop", "3",
        "--disposal", "background", "-o",     (scratch / "out.gif").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());

    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screenWidth, 30);
    EXPECT_EQ(gif->screenHeight, 20);
    // --loop counts repetitions after the first play, as written in the file.
    EXPECT_EQ(gif->loopRepetitions, 3);
    ASSERT_EQ(gif->frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(gif->frames[i].delay, 7);
        EXPECT_EQ(gif->frames[i].disposal, DISPOSE_BACKGROUND);
        // Each frame must start at the screen's corner and match its whole input, although
        // --no-optimize is not given here.
        EXPECT_EQ(gif->frames[i].left, 0);
        EXPECT_EQ(gif->frames[i].top, 0);
        EXPECT_TRUE(framePixelsMatch(gif->frames[i], frames[i]));
    }
}

TEST(AnimateFromPngs, DefaultsToTenHundredthsAndPlayingForever) {
    ScratchDirectory scratch;
    const std::filesystem::path first = scratch / "a.png";
    const std::filesystem::path second = scratch / "b.png";
    // Shifts 0 and 1 differ in both bands and green, so the second frame is no duplicate of the
    // first.
    writeFileBytes(first, encodePng(rgbaPng(bandedFrame(8, 8, 0))));
    writeFileBytes(second, encodePng(rgbaPng(bandedFrame(8, 8, 1))));
    const ProgramResult result = runProgram(
        scratch.path(),
        {"--animate", first.string(), second.string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    // Zero is a stored count that means endless play. A file without a loop block would give an
    // empty optional and fail here.
    EXPECT_EQ(gif->loopRepetitions, 0);
    ASSERT_EQ(gif->frames.size(), 2u);
    EXPECT_EQ(gif->frames[0].delay, 10);
    EXPECT_EQ(gif->frames[1].delay, 10);
}

// Many frames are decoded side by side, yet they keep their order, and a
// failure names the first bad input in that order and writes nothing.
TEST(AnimateFromPngs, ManyInputsKeepTheirOrderAndTheFirstBadOneIsNamed) {
    constexpr int kFrames = 24;
    struct Case {
        std::vector<int> bad;
        std::string named;
    };
    // The last case lists its bad inputs as 9, 3, but the arguments still run from frame0 to
    // frame23, so frame3 is the one to be named.
    for (const Case& c : {Case{{}, ""}, Case{{17}, "frame17.png"}, Case{{9, 3}, "frame3.png"}}) {
        SCOPED_TRACE(c.named);
        // A new directory for each case keeps the out.gif of the successful first case away from
        // the later check that no output exists.
        ScratchDirectory scratch;
        std::vector<std::string> arguments = {"--animate", "--no-optimize"};
        std::vector<RgbaImage> frames;
        for (int i = 0; i < kFrames; ++i) {
            // Added for bad inputs too, so that the position in the list stays equal to the frame
            // number.
            frames.push_back(bandedFrame(24, 16, i));
            const std::filesystem::path input = scratch / ("frame" + std::to_string(i) + ".png");
            const bool bad = std::find(c.bad.begin(), c.bad.end(), i) != c.bad.end();
            // The bad file keeps its .png name and holds five bytes of plain text, so it can only
            // be told from the others by its content.
            writeFileBytes(input, bad ? std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}
                                      : encodePng(rgbaPng(frames.back())));
            arguments.push_back(input.string());
        }
        const std::filesystem::path output = scratch / "out.gif";
        arguments.insert(arguments.end(), {"-o", output.string()});
        const ProgramResult result = runProgram(scratch.path(), arguments);
        if (!c.named.empty()) {
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_NE(result.standardError.find(c.named + ": unsupported format"),
                      std::string::npos)
                << result.standardError;
            // The first line break must be the last character, which allows exactly one line of
            // errors: with 9 and 3 both bad, a second message would fail. Empty output would also
            // pass, as both sides become npos, but the check above already rules that out.
            EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1)
                << result.standardError;
            EXPECT_FALSE(std::filesystem::exists(output));
            continue;
        }
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        const std::optional<GifFile> gif = decodeGifFile(output);
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->frames.size(), std::size_t{kFrames});
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(framePixelsMatch(gif->frames[i], frames[i])) << "frame " << i;
        }
    }
}

// Builds a frame whose palette depends on its position, so that mixed-up frames or palettes show
// as wrong colours: at (5, 4) green runs from 25 to 40 and blue is 128, at (10, 12) green runs
// from 50 to 65 and blue is 184. Colour values stay below 256 up to left 48 and top 22.
GifFrame indexedFrame(int left, int top, int width, int height, int delay, int disposal,
                      int transparentIndex, bool interlaced) {
    GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.delay = delay;
    frame.disposal = disposal;
    frame.transparentIndex = transparentIndex;
    frame.interlaced = interlaced;
    for (int c = 0; c < 16; ++c) {
        frame.colors.push_back({static_cast<std::uint8_t>(c * 16),
                                static_cast<std::uint8_t>(left * 5 + c),
                                static_cast<std::uint8_t>(top * 7 + 100)});
    }
    // As 3 and 16 share no factor, any 16 neighbouring pixels of a row use all 16 indices. A frame
    // at least that wide therefore has the transparent index in every row; index 3, for example,
    // first appears at (1, 0).
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            frame.indices.push_back(static_cast<std::uint8_t>((x * 3 + y) % 16));
    }
    return frame;
}

// Turns the palette indices into the RGBA form that framePixelsMatch takes as its expected image.
// Transparent pixels keep their palette colour and only get alpha 0.
RgbaImage rgbaOf(const GifFrame& frame) {
    RgbaImage image{frame.width, frame.height, {}};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgb color = frame.colorAt(x, y);
            image.pixels.push_back(
                {color[0], color[1], color[2],
                 static_cast<std::uint8_t>(frame.transparentAt(x, y) ? 0 : 255)});
        }
    }
    return image;
}

// An empty count stands for a file without a loop block, which is not the same as 0, a block
// asking for endless play.
struct LoopCase {
    // Becomes part of the test's name, so gtest needs it unique and made of letters and digits.
    const char* name;
    std::optional<int> inputRepetitions;
    std::optional<int> outputRepetitions;
};

class AnimatedGifReexport : public ::testing::TestWithParam<LoopCase> {};

TEST_P(AnimatedGifReexport, KeepsFramesPositionsDelaysDisposalsAndLoop) {
    ScratchDirectory scratch;
    GifFile input;
    input.screenWidth = 40;
    input.screenHeight = 30;
    input.loopRepetitions = GetParam().inputRepetitions;
    // The three frames differ in position, size, delay and disposal, so a value taken from the
    // wrong frame is noticed. The first fills the screen without transparency; the other two cover
    // parts of it and have transparent pixels.
    input.frames.push_back(
        indexedFrame(0, 0, 40, 30, 5, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, false));
    input.frames.push_back(indexedFrame(5, 4, 20, 10, 10, DISPOSE_BACKGROUND, 3, false));
    // Interlaced, the 17 rows are stored in passes of 3, 2, 4 and 8 rows, so reading them straight
    // through would scramble the picture.
    input.frames.push_back(indexedFrame(10, 12, 16, 17, 20, DISPOSE_PREVIOUS, 7, true));
    writeFileBytes(scratch / "in.gif", encodeGif(input));

    // Whole frames as the input has them; optimised re-exports are covered in
    // tests/animation.
    const ProgramResult result = runProgram(
        scratch.path(),
        {(scratch / "in.gif").string(), "--no-optimize", "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screenWidth, 40);
    EXPECT_EQ(gif->screenHeight, 30);
    EXPECT_EQ(gif->loopRepetitions, GetParam().outputRepetitions);
    ASSERT_EQ(gif->frames.size(), input.frames.size());
    for (std::size_t i = 0; i < input.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GifFrame& expected = input.frames[i];
        const GifFrame& actual = gif->frames[i];
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.delay, expected.delay);
        EXPECT_EQ(actual.disposal, expected.disposal);
        // Holds for the third frame too, whose input is interlaced: its rows must come out in
        // plain order with the same pixels.
        EXPECT_FALSE(actual.interlaced);
        EXPECT_TRUE(framePixelsMatch(actual, rgbaOf(expected)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LoopCounts, AnimatedGifReexport,
    ::testing::Values(LoopCase{"Forever", 0, 0}, LoopCase{"FourRepetitions", 4, 4},
                      LoopCase{"OneRepetition", 1, 1}, LoopCase{"ManyRepetitions", 1000, 1000},
                      // Without the block the animation plays once, and no block is written.
                      LoopCase{"NoLoopBlock", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(AnimatedGifReexport, OptionsReplaceTheFilesValues) {
    ScratchDirectory scratch;
    GifFile input;
    input.screenWidth = 16;
    input.screenHeight = 16;
    input.loopRepetitions = 0;
    // The file's delays 5 and 9, its background disposal and its loop count 0 all differ from the
    // options below, so a value that was kept rather than replaced fails the test.
    input.frames.push_back(
        indexedFrame(0, 0, 16, 16, 5, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, false));
    input.frames.push_back(
        indexedFrame(2, 2, 8, 8, 9, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, false));
    writeFileBytes(scratch / "in.gif", encodeGif(input));

    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "in.gif").string(), "--delay", "33", "--loop", "2",
                         "--disposal", "previous", "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->loopRepetitions, 2);
    ASSERT_EQ(gif->frames.size(), 2u);
    for (const GifFrame& frame : gif->frames) {
        EXPECT_EQ(frame.delay, 33);
        EXPECT_EQ(frame.disposal, DISPOSE_PREVIOUS);
    }
    // No option given here sets a position, so the second frame must keep the file's own.
    EXPECT_EQ(gif->frames[1].left, 2);
}

}  // namespace

namespace {

// The value is text because it goes onto the command line as it stands, sign included.
struct LoopOption {
    const char* name;
    std::string value;
    std::optional<int> writtenRepetitions;  // none: no loop block
};

class LoopOptionValues : public ::testing::TestWithParam<LoopOption> {};

// --loop N is the repetition count the file stores, as with gifsicle,
// ffmpeg and ImageMagick; -1 plays once and needs no loop block.
TEST_P(LoopOptionValues, AreWrittenAsTheFilesRepetitionCount) {
    ScratchDirectory scratch;
    const std::filesystem::path first = scratch / "a.png";
    const std::filesystem::path second = scratch / "b.png";
    writeFileBytes(first, encodePng(rgbaPng(bandedFrame(8, 8, 0))));
    writeFileBytes(second, encodePng(rgbaPng(bandedFrame(8, 8, 1))));
    // Option and value form one argument, so that -1 cannot be taken for an option of its own.
    const ProgramResult result =
        runProgram(scratch.path(), {"--animate", "--loop=" + GetParam().value, first.string(),
                                    second.string(), "-o", (scratch / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    // Compared as optionals: for -1 the count must be absent, and a stored 0 would fail.
    EXPECT_EQ(gif->loopRepetitions, GetParam().writtenRepetitions);
    EXPECT_EQ(gif->frames.size(), 2u);
}

// 65534 needs all sixteen bits of the loop field; held in a signed 16-bit number it would turn
// into -2.
INSTANTIATE_TEST_SUITE_P(
    Values, LoopOptionValues,
    ::testing::Values(LoopOption{"Forever", "0", 0}, LoopOption{"OneRepetition", "1", 1},
                      LoopOption{"TwoRepetitions", "2", 2}, LoopOption{"Largest", "65534", 65534},
                      LoopOption{"PlayOnce", "-1", std::nullopt}),
    [](const ::testing::TestParamInfo<LoopOption>& info) { return std::string(info.param.name); });

}  // namespace
