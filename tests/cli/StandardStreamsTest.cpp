// "-" as the input reads standard input, from a pipe or a redirected file,
// with the format taken from its first bytes; "-o -" writes standard output
// but refuses a terminal; so does standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"
#include "TerminalRun.hpp"

namespace {

// A pipe hands over its bytes in pieces and cannot seek back, while a redirected file can, so
// reading the first bytes to find the format has to work for both.
enum class InputSource { Pipe, File };

// The two functions of a case belong together: check works out what it expects from the same
// generator that bytes used, so a generator must give the same result on each call.
struct StandardInputCase {
    const char* name;
    InputSource source;
    // The input's bytes, and what giflib must read back from the export.
    std::vector<std::uint8_t> (*bytes)();
    void (*check)(const GifFile& gif);
};

// Masking with 0xC0 leaves 0, 64, 128 or 192 in a channel (200 becomes 192), so at most 64 colours
// remain. They fit in a GIF palette along with a transparent entry, which lets the check compare
// exactly.
RgbaImage transparentImage() {
    RgbaImage image = noisyImage(24, 16, 9);
    // The width of 24 is a multiple of 3, so the transparent pixels form the columns 0, 3, 6 and
    // so on up to 21.
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i][3] = 0;
    // Few enough colours to come back exactly.
    for (auto& pixel : image.pixels) {
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(pixel[c] & 0xC0);
    }
    return image;
}

std::vector<std::uint8_t> pngBytes() {
    return encodePng(rgbaPng(transparentImage()));
}

void checkPng(const GifFile& gif) {
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_TRUE(framePixelsMatch(gif.frames.front(), transparentImage()));
}

// The frames differ in all that is checked: delays of 20 and 21, and columns of two colours that
// swap places. Pixel 0 has index 0 in the first frame and index 1 in the second, so dropped,
// repeated or reordered frames show up.
GifFile twoFrameGif() {
    GifFile gif;
    gif.screenWidth = 6;
    gif.screenHeight = 4;
    gif.loopRepetitions = 3;
    for (int i = 0; i < 2; ++i) {
        GifFrame frame;
        frame.width = 6;
        frame.height = 4;
        frame.delay = 20 + i;
        frame.colors = {Rgb{10, 20, 30}, Rgb{200, 100, 0}};
        for (int p = 0; p < 24; ++p)
            frame.indices.push_back(static_cast<std::uint8_t>((p + i) % 2));
        gif.frames.push_back(frame);
    }
    return gif;
}

std::vector<std::uint8_t> gifBytes() {
    return encodeGif(twoFrameGif());
}

void checkGif(const GifFile& gif) {
    const GifFile expected = twoFrameGif();
    EXPECT_EQ(gif.loopRepetitions, 3);
    ASSERT_EQ(gif.frames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(gif.frames[i].delay, expected.frames[i].delay);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(gif.frames[i].colorAt(x, y), expected.frames[i].colorAt(x, y));
            }
        }
    }
}

// Each of the 16 rows is the same ramp of 32 levels from 0 to 248 in steps of 8.
std::vector<std::uint8_t> grayLevels() {
    std::vector<std::uint8_t> levels;
    for (int p = 0; p < 32 * 16; ++p) levels.push_back(static_cast<std::uint8_t>((p % 32) * 8));
    return levels;
}

std::vector<std::uint8_t> jpegBytes() {
    return encodeGrayJpeg(32, 16, grayLevels());
}

// JPEG is lossy, so the reference is what libjpeg decodes from the same bytes and not the ramp
// itself. Grey has at most 256 levels, which a GIF palette can hold exactly.
void checkJpeg(const GifFile& gif) {
    const std::vector<std::uint8_t> decoded = decodeGrayJpeg(jpegBytes());
    ASSERT_EQ(gif.frames.size(), 1u);
    const GifFrame& frame = gif.frames.front();
    ASSERT_EQ(frame.width, 32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            EXPECT_EQ(frame.colorAt(x, y)[0], decoded[static_cast<std::size_t>(y) * 32 + x]);
        }
    }
}

// The instantiation below runs these cases as the suite Formats/StandardInput, so the plain tests
// named StandardInput form a suite of their own without this fixture.
class StandardInput : public ::testing::TestWithParam<StandardInputCase> {};

TEST_P(StandardInput, IsDecodedLikeAFile) {
    const StandardInputCase& c = GetParam();
    ScratchDirectory scratch;
    const std::vector<std::uint8_t> bytes = c.bytes();
    ProgramOptions options;
    int descriptors[2] = {-1, -1};
    std::thread writer;
    // The pipe is filled from a second thread while the program runs, because a write to a full
    // pipe blocks until someone reads. O_CLOEXEC keeps the program from inheriting the write end;
    // an open copy of it would hold back the end of file.
    if (c.source == InputSource::Pipe) {
        ASSERT_EQ(::pipe2(descriptors, O_CLOEXEC), 0);
        options.standardInputDescriptor = descriptors[0];
        // Written in pieces, as a slow producer would.
        writer = std::thread([&bytes, end = descriptors[1]] {
            for (std::size_t offset = 0; offset < bytes.size(); offset += 100) {
                // The last piece may be shorter: 250 bytes go out as 100, 100 and 50.
                const std::size_t length = std::min<std::size_t>(100, bytes.size() - offset);
                if (::write(end, bytes.data() + offset, length) < 0) break;
            }
            ::close(end);
        });
    } else {
        // The file is opened anew for reading, so the program starts at its first byte.
        writeFileBytes(scratch / "stdin", bytes);
        descriptors[0] = ::open((scratch / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
        options.standardInputDescriptor = descriptors[0];
    }
    const ProgramResult result =
        runProgram(scratch.path(), {"-", "-o", (scratch / "out.gif").string()}, options);
    // Only the pipe case has started a thread. It is joined before the read end is closed, since
    // writing to a pipe without a reader raises SIGPIPE in this process.
    if (writer.joinable()) writer.join();
    ::close(descriptors[0]);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    c.check(*gif);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StandardInput,
    ::testing::Values(
        StandardInputCase{"PngFromAPipe", InputSource::Pipe, &pngBytes, &checkPng},
        StandardInputCase{"PngFromAFile", InputSource::File, &pngBytes, &checkPng},
        StandardInputCase{"AnimatedGifFromAPipe", InputSource::Pipe, &gifBytes, &checkGif},
        StandardInputCase{"JpegFromAPipe", InputSource::Pipe, &jpegBytes, &checkJpeg}),
    [](const ::testing::TestParamInfo<StandardInputCase>& info) {
        // GoogleTest needs these names to be unique and made of letters, digits and underscores.
        return std::string(info.param.name);
    });

TEST(StandardInput, EmptyIsABadInput) {
    ScratchDirectory scratch;
    const ProgramResult result =
        runProgram(scratch.path(), {"-", "-o", (scratch / "out.gif").string()});
    // Bad input ends with status 2, whereas a failed write ends with 1.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("gifexport: -: the file is empty"), std::string::npos)
        << result.standardError;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.gif"));
}

TEST(StandardOutput, ARedirectedStandardOutputGetsTheGif) {
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.png", pngBytes());
    // The test opens and truncates the file itself, as a shell does for a redirection; the program
    // only gets the descriptor.
    const int output = ::open((scratch / "out.gif").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(output, 0);
    ProgramOptions options;
    options.standardOutputDescriptor = output;
    const ProgramResult result =
        runProgram(scratch.path(), {(scratch / "in.png").string(), "-o", "-"}, options);
    ::close(output);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(scratch / "out.gif");
    ASSERT_TRUE(gif);
    checkPng(*gif);
}

TEST(StandardInput, ATerminalIsRefusedAtOnceWithStatusTwo) {
    ScratchDirectory scratch;
    const TerminalRun run =
        runOnTerminal(scratch.path(), {"-", "-o", (scratch / "out.gif").string()});
    EXPECT_EQ(run.exitStatus, 2);
    // Searching backwards from position 0 can match only there, so this asks that the message is
    // the first thing shown.
    EXPECT_EQ(run.shown.rfind("gifexport: standard input is a terminal", 0), 0u) << run.shown;
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.gif"));
}

TEST(StandardOutput, ATerminalIsRefusedWithStatusTwo) {
    ScratchDirectory scratch;
    writeFileBytes(scratch / "in.png", pngBytes());
    const TerminalRun run =
        runOnTerminal(scratch.path(), {(scratch / "in.png").string(), "-o", "-"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.shown.rfind("gifexport: standard output is a terminal", 0), 0u) << run.shown;
    // Both GIF signatures, GIF87a and GIF89a, begin with these four characters, so their absence
    // shows that no image reached the terminal.
    EXPECT_EQ(run.shown.find("GIF8"), std::string::npos);
}

}  // namespace
