// Video clips made here with ffmpeg's own sources, exported by gifexport
// and decoded with giflib, composited as a viewer shows them and compared
// with the frames ffmpeg decodes from the same clip.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AnimationChecks.hpp"
#include "GifFiles.hpp"
#include "ProgramRun.hpp"
#include "ViewerFrames.hpp"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRate = 25;
constexpr int kHundredthsPerFrame = 100 / kRate;
constexpr double kLeastMeanPsnr = 30.0;
// A grainy lossy clip takes at most this share of the bytes it takes with
// the whole colour budget, and keeps its mean PSNR no more than this below
// that of ffmpeg's two-pass palette on the same clip.
constexpr double kGrainBytesShare = 0.7;
constexpr double kGrainPsnrBelowFfmpeg = 0.5;
// Under grain strong enough to hide an eighth of the colours' error, a
// lossy clip takes at most this share of the bytes a quarter of the budget
// (the fewest colours milder grain keeps) takes.
constexpr double kStrongGrainBytesShare = 0.9;

bool succeeds(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool hasEncoder(const std::string& encoder) {
    return succeeds("ffmpeg -hide_banner -h encoder=" + encoder + " | grep -q 'Encoder " + encoder +
                    "'");
}

// ffmpeg's lavfi source of `seconds` at 25 fps: its test pattern, a pan
// across a generated image, still gradients under film grain that changes
// every pixel in every frame, or the same gradients under grain drawn on
// their RGB channels, far stronger than any palette's error.
std::string source(const std::string& kind, double seconds) {
    const std::string length = std::to_string(seconds);
    if (kind == "strongGrain") {
        return "-f lavfi -i gradients=size=" + std::to_string(kWidth) + "x" +
               std::to_string(kHeight) + ":rate=" + std::to_string(kRate) +
               ":speed=0.01:n=6:seed=7,noise=alls=14:allf=t:all_seed=7 -t " + length;
    }
    if (kind == "grain") {
        return "-f lavfi -i gradients=size=" + std::to_string(kWidth) + "x" +
               std::to_string(kHeight) + ":rate=" + std::to_string(kRate) +
               ":speed=0.01:n=6:seed=7 -t " + length + " -vf noise=alls=14:allf=t";
    }
    if (kind == "pan") {
        return "-f lavfi -i mandelbrot=size=256x192:rate=" + std::to_string(kRate) + " -t " +
               length + " -vf crop=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
               ":t*60:t*40";
    }
    return "-f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
           ":rate=" + std::to_string(kRate) + ":duration=" + length;
}

std::string shellQuoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

struct ClipKind {
    const char* name;
    const char* extension;
    const char* encoder;  // empty: always there
    const char* encoding;
};

const ClipKind kMp4{"Mp4H264", "mp4", "libx264", "-c:v libx264 -pix_fmt yuv420p -crf 16"};
const ClipKind kWebm{"WebmVp9", "webm", "libvpx-vp9",
                     "-c:v libvpx-vp9 -pix_fmt yuv420p -crf 20 -b:v 0"};
const ClipKind kY4m{"Y4m", "y4m", "", "-pix_fmt yuv420p"};

// The frames ffmpeg decodes from a clip, as RGB with chroma interpolated
// as players do (ffmpeg's default takes the nearest chroma sample), in the
// matrix the clip's tag names unless another is given.
std::vector<RgbaImage> decodedFrames(const std::filesystem::path& clip,
                                     const std::filesystem::path& scratch,
                                     const std::string& matrix = "auto") {
    const std::filesystem::path raw = scratch / "decoded.rgb";
    EXPECT_TRUE(succeeds("ffmpeg -y -i " + shellQuoted(clip) +
                         " -vf scale=in_color_matrix=" + matrix +
                         ":flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp"
                         ",format=rgb24 -f rawvideo " +
                         shellQuoted(raw)));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const std::size_t frameBytes = std::size_t{kWidth} * kHeight * 3;
    std::vector<RgbaImage> frames;
    for (std::size_t offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes) {
        RgbaImage image{kWidth, kHeight, {}};
        for (std::size_t i = 0; i < frameBytes; i += 3) {
            image.pixels.push_back({static_cast<std::uint8_t>(bytes[offset + i]),
                                    static_cast<std::uint8_t>(bytes[offset + i + 1]),
                                    static_cast<std::uint8_t>(bytes[offset + i + 2]), 255});
        }
        frames.push_back(std::move(image));
    }
    return frames;
}

double meanPsnr(const std::vector<RgbaImage>& expected, const std::vector<ShownFrame>& shown) {
    const std::vector<int> delays(expected.size(), kHundredthsPerFrame);
    const std::vector<RgbaImage> screens = screensAtInputTimes(shown, delays);
    double sum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        sum += std::min(99.0, psnr(expected[i], screens[i]));
    }
    return expected.empty() ? 0.0 : sum / static_cast<double>(expected.size());
}

class VideoInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!succeeds("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
    }

    // Makes a clip; false (the test skipped) when its encoder is missing.
    bool makeClip(const ClipKind& kind, const std::string& sourceKind, double seconds,
                  const std::filesystem::path& clip, const std::string& extra = "") {
        if (*kind.encoder != '\0' && !hasEncoder(kind.encoder)) return false;
        EXPECT_TRUE(succeeds("ffmpeg -y " + source(sourceKind, seconds) + " " + kind.encoding +
                             " " + extra + " " + shellQuoted(clip)));
        return true;
    }

    std::vector<ShownFrame> exportAndView(const std::vector<std::string>& arguments,
                                          const ProgramOptions& options = {}) {
        const std::filesystem::path output = scratch_ / "out.gif";
        std::vector<std::string> full = arguments;
        full.insert(full.end(), {"-o", output.string()});
        const ProgramResult result = runProgram(scratch_.path(), full, options);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        const std::optional<GifFile> gif = decodeGifFile(output);
        if (!gif) {
            ADD_FAILURE() << "giflib refused the output";
            return {};
        }
        return viewerFrames(*gif);
    }

    // The mean PSNR of ffmpeg's one-command two-pass palette on the clip, as
    // a viewer shows it; the test fails when ffmpeg or giflib does.
    double ffmpegPaletteMeanPsnr(const std::filesystem::path& clip,
                                 const std::vector<RgbaImage>& source) {
        const std::filesystem::path ffmpegGif = scratch_ / "ffmpeg.gif";
        EXPECT_TRUE(succeeds("ffmpeg -y -i " + shellQuoted(clip) +
                             " -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' " +
                             shellQuoted(ffmpegGif)));
        const std::optional<GifFile> ffmpegFile = decodeGifFile(ffmpegGif);
        if (!ffmpegFile) {
            ADD_FAILURE() << "giflib refused ffmpeg's file";
            return 0;
        }
        return meanPsnr(source, viewerFrames(*ffmpegFile));
    }

    ScratchDirectory scratch_;
};

class ClipKinds : public VideoInput, public ::testing::WithParamInterface<ClipKind> {};

TEST_P(ClipKinds, KeepTheClipsFramesTimingAndColours) {
    const std::filesystem::path clip = scratch_ / (std::string("clip.") + GetParam().extension);
    for (const char* sourceKind : {"testsrc", "pan"}) {
        if (!makeClip(GetParam(), sourceKind, 1.0, clip)) GTEST_SKIP() << "no encoder";
        const std::vector<RgbaImage> expected = decodedFrames(clip, scratch_.path());
        ASSERT_EQ(expected.size(), std::size_t{kRate});
        const std::vector<ShownFrame> shown = exportAndView({clip.string()});
        EXPECT_NEAR(totalDelay(shown), 100, kHundredthsPerFrame) << sourceKind;
        EXPECT_GT(meanPsnr(expected, shown), kLeastMeanPsnr) << sourceKind;
        // The optimiser merges frames that do not change; whole, each is
        // there.
        EXPECT_EQ(exportAndView({"--no-optimize", clip.string()}).size(), std::size_t{kRate})
            << sourceKind;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, ClipKinds, ::testing::Values(kMp4, kWebm, kY4m),
                         [](const auto& info) { return std::string(info.param.name); });

// Clips tagged with each colour matrix: gifexport's colours are ffmpeg's
// decoding in the tagged matrix, far from those in the other one.
TEST_F(VideoInput, FollowsTheClipsColourMatrix) {
    struct Case {
        const char* matrix;
        const char* tag;
        const char* otherMatrix;
    };
    for (const Case& c : {Case{"bt601", "smpte170m", "bt709"}, Case{"bt709", "bt709", "bt601"}}) {
        const std::filesystem::path clip = scratch_ / (std::string(c.matrix) + ".mkv");
        ASSERT_TRUE(succeeds("ffmpeg -y " + source("testsrc", 0.2) +
                             " -vf scale=out_color_matrix=" + c.matrix +
                             ":out_range=tv -pix_fmt yuv444p -colorspace " + c.tag + " -c:v ffv1 " +
                             shellQuoted(clip)));
        const std::vector<ShownFrame> shown = exportAndView({clip.string()});
        const double tagged = meanPsnr(decodedFrames(clip, scratch_.path(), c.matrix), shown);
        const double other = meanPsnr(decodedFrames(clip, scratch_.path(), c.otherMatrix), shown);
        EXPECT_GT(tagged, 40.0) << c.matrix;
        EXPECT_GT(tagged, other + 10.0) << c.matrix;
    }
}

// Grain through a lossy codec: every pixel carries the codec's error and
// changes in every frame, so colours as fine as a full palette's are spent
// on noise. The clip's frames take fewer colours where that costs them
// little (they stay about as close to the source as ffmpeg's palette);
// --colors given, or a lossless codec, keeps the whole budget.
TEST_F(VideoInput, GivesFewerColoursToTheGrainOfALossyClip) {
    const std::filesystem::path mp4 = scratch_ / "grain.mp4";
    const std::filesystem::path y4m = scratch_ / "grain.y4m";
    if (!makeClip(kMp4, "grain", 1.0, mp4)) GTEST_SKIP() << "no H.264 encoder";
    ASSERT_TRUE(makeClip(kY4m, "grain", 1.0, y4m));
    const std::filesystem::path output = scratch_ / "out.gif";
    const auto exported = [&](const std::vector<std::string>& arguments,
                              const std::vector<RgbaImage>& source, double& meanPsnrShown) {
        const std::vector<ShownFrame> shown = exportAndView(arguments);
        meanPsnrShown = meanPsnr(source, shown);
        return std::filesystem::file_size(output);
    };
    const std::vector<RgbaImage> lossySource = decodedFrames(mp4, scratch_.path());
    double fitted = 0;
    double full = 0;
    const std::uintmax_t fittedBytes = exported({mp4.string()}, lossySource, fitted);
    const std::uintmax_t fullBytes = exported({"--colors", "256", mp4.string()}, lossySource, full);
    EXPECT_LT(double(fittedBytes), kGrainBytesShare * double(fullBytes));
    EXPECT_GT(full, fitted);
    EXPECT_GT(fitted, ffmpegPaletteMeanPsnr(mp4, lossySource) - kGrainPsnrBelowFfmpeg);
    // The same frames through no codec's loss keep every colour.
    const std::vector<RgbaImage> rawSource = decodedFrames(y4m, scratch_.path());
    double raw = 0;
    double rawFull = 0;
    EXPECT_EQ(exported({y4m.string()}, rawSource, raw),
              exported({"--colors", "256", y4m.string()}, rawSource, rawFull));
    EXPECT_EQ(raw, rawFull);
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Grain much stronger than the error of a palette of an eighth of the
// budget hides that error: the frames take that eighth, where milder grain
// (above) keeps a quarter and sends every pixel's grain again in longer
// codes, and stay closer to the source than ffmpeg's palette. The grain
// dithers them already: they are not dithered again.
TEST_F(VideoInput, LetsStrongGrainHideTheErrorOfFewerColours) {
    const std::filesystem::path mp4 = scratch_ / "grain.mp4";
    if (!makeClip(kMp4, "strongGrain", 1.0, mp4)) GTEST_SKIP() << "no H.264 encoder";
    const std::filesystem::path output = scratch_ / "out.gif";
    const std::vector<RgbaImage> source = decodedFrames(mp4, scratch_.path());
    const double fitted = meanPsnr(source, exportAndView({mp4.string()}));
    const std::uintmax_t fittedBytes = std::filesystem::file_size(output);
    const std::string fittedGif = fileBytes(output);
    exportAndView({"--no-dither", mp4.string()});
    EXPECT_EQ(fileBytes(output), fittedGif);
    const double quarter = meanPsnr(source, exportAndView({"--colors", "64", mp4.string()}));
    const std::uintmax_t quarterBytes = std::filesystem::file_size(output);
    EXPECT_LT(double(fittedBytes), kStrongGrainBytesShare * double(quarterBytes));
    EXPECT_GT(quarter, fitted);
    EXPECT_GT(fitted, kLeastMeanPsnr);
    EXPECT_GT(fitted, ffmpegPaletteMeanPsnr(mp4, source) - kGrainPsnrBelowFfmpeg);
}

struct TimingCase {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t frames;
    int hundredths;
};

class ClipTiming : public VideoInput, public ::testing::WithParamInterface<TimingCase> {};

// A two-second clip at 25 fps, trimmed and resampled.
TEST_P(ClipTiming, TakesThePartAndRateAskedFor) {
    const std::filesystem::path clip = scratch_ / "clip.y4m";
    ASSERT_TRUE(makeClip(kY4m, "testsrc", 2.0, clip));
    // Whole frames, so that each frame of the timeline is a frame of the GIF.
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--no-optimize", clip.string()});
    const std::vector<ShownFrame> shown = exportAndView(arguments);
    EXPECT_EQ(shown.size(), GetParam().frames);
    EXPECT_EQ(totalDelay(shown), GetParam().hundredths);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ClipTiming,
    ::testing::Values(TimingCase{"WholeClip", {}, 50, 200},
                      TimingCase{
                          "StartAndDuration", {"--start", "0.4", "--duration", "0.4"}, 10, 40},
                      TimingCase{"StartAsClockTime", {"--start", "00:01.000"}, 25, 100},
                      TimingCase{"To", {"--to", "0.5"}, 13, 50},
                      TimingCase{"TenFps", {"--fps", "10"}, 20, 200},
                      TimingCase{"TwelveAndAHalfFps", {"--fps", "12.5"}, 25, 200},
                      TimingCase{"FiftyFpsHoldsEachFrameTwice", {"--fps", "50"}, 50, 200},
                      TimingCase{"SixtyFpsIsPlayedAtFifty", {"--fps", "60"}, 50, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoInput, SaysOnceThatAFasterClipIsPlayedAtFifty) {
    const std::filesystem::path clip = scratch_ / "fast.y4m";
    ASSERT_TRUE(
        succeeds("ffmpeg -y -f lavfi -i testsrc2=size=64x48:rate=60:duration=1 "
                 "-pix_fmt yuv420p " +
                 shellQuoted(clip)));
    const std::filesystem::path output = scratch_ / "out.gif";
    const ProgramResult result =
        runProgram(scratch_.path(), {"-q", clip.string(), "-o", output.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardError.find("using 50"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1);
    const std::optional<GifFile> gif = decodeGifFile(output);
    ASSERT_TRUE(gif);
    const std::vector<ShownFrame> shown = viewerFrames(*gif);
    EXPECT_EQ(totalDelay(shown), 100);
    for (const ShownFrame& frame : shown) EXPECT_GE(frame.delay, 2);
}

// Clips whose right half is transparent, in codecs that carry alpha.
TEST_F(VideoInput, KeepsTheAlphaOfCodecsThatCarryIt) {
    struct Case {
        const char* name;
        const char* encoder;
        const char* encoding;
    };
    const std::string halfTransparent =
        "-f lavfi -i \"testsrc2=s=64x48:rate=25:d=0.4,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':"
        "b='b(X,Y)':a='if(lt(X,32),255,0)'\"";
    for (const Case& c : {Case{"clip.apng", "apng", "-f apng"},
                          Case{"clip.webm", "libvpx-vp9", "-c:v libvpx-vp9 -pix_fmt yuva420p"}}) {
        if (!hasEncoder(c.encoder)) continue;
        const std::filesystem::path clip = scratch_ / c.name;
        ASSERT_TRUE(
            succeeds("ffmpeg -y " + halfTransparent + " " + c.encoding + " " + shellQuoted(clip)));
        const std::vector<ShownFrame> shown = exportAndView({clip.string()});
        ASSERT_FALSE(shown.empty()) << c.name;
        EXPECT_EQ(totalDelay(shown), 40) << c.name;
        for (const ShownFrame& frame : shown) {
            for (int y = 0; y < kHeight; ++y) {
                EXPECT_EQ(frame.image.at(10, y)[3], 255) << c.name;
                EXPECT_EQ(frame.image.at(50, y)[3], 0) << c.name;
            }
        }
    }
}

// A clip exported alone is resampled frame by frame as it is read; beside
// another input, with the other frames.
TEST_F(VideoInput, ResamplesEveryFrameToTheSizeAsked) {
    const std::filesystem::path clip = scratch_ / "clip.y4m";
    ASSERT_TRUE(makeClip(kY4m, "testsrc", 0.4, clip));
    struct Case {
        std::vector<std::string> arguments;
        int width;
        int height;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {{"--width", "32", clip.string()}, 32, 24, 10},
        {{"--scale", "0.5", clip.string()}, 32, 24, 10},
        {{"--resize", "20x10", clip.string()}, 20, 10, 10},
        {{"--animate", "--scale", "0.5", clip.string(), clip.string()}, 32, 24, 20},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--no-optimize"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const std::filesystem::path output = scratch_ / "out.gif";
        arguments.insert(arguments.end(), {"-o", output.string()});
        const ProgramResult result = runProgram(scratch_.path(), arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        const std::optional<GifFile> gif = decodeGifFile(output);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->screenWidth, c.width) << c.arguments.front();
        EXPECT_EQ(gif->screenHeight, c.height) << c.arguments.front();
        EXPECT_EQ(gif->frames.size(), c.frames) << c.arguments.front();
        for (const GifFrame& frame : gif->frames) EXPECT_EQ(frame.width, c.width);
    }
}

// BMP and WebP reach gifexport through FFmpeg as a clip of one frame, and
// leave it as a still image: one frame, no loop block.
TEST_F(VideoInput, ExportsAStillImageFfmpegReadsAsAStill) {
    for (const char* name : {"still.bmp", "still.webp"}) {
        const std::filesystem::path still = scratch_ / name;
        if (!succeeds("ffmpeg -y " + source("testsrc", 0.04) + " -frames:v 1 " +
                      shellQuoted(still))) {
            continue;
        }
        const std::filesystem::path output = scratch_ / "out.gif";
        const ProgramResult result =
            runProgram(scratch_.path(), {still.string(), "-o", output.string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        const std::optional<GifFile> gif = decodeGifFile(output);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->frames.size(), 1u) << name;
        EXPECT_FALSE(gif->loopRepetitions.has_value()) << name;
        EXPECT_EQ(gif->screenWidth, kWidth) << name;
    }
}

// FFmpeg's libraries are loaded only when a clip is read: without them a
// still exports as ever, and a clip fails with the reason and no output.
TEST_F(VideoInput, NeedsFfmpegsLibrariesOnlyForAClip) {
    const std::filesystem::path clip = scratch_ / "clip.mp4";
    if (!makeClip(kMp4, "testsrc", 0.2, clip)) GTEST_SKIP() << "no H.264 encoder";
    const std::filesystem::path still = scratch_ / "still.png";
    ASSERT_TRUE(
        succeeds("ffmpeg -y " + source("testsrc", 0.04) + " -frames:v 1 " + shellQuoted(still)));
    const std::filesystem::path broken = scratch_ / "broken";
    std::filesystem::create_directory(broken);
    std::ofstream(broken / GIFEXPORT_AVFORMAT_LIBRARY) << "not a library\n";
    ProgramOptions withoutFfmpeg;
    withoutFfmpeg.environment = {"LD_LIBRARY_PATH=" + broken.string()};

    const ProgramResult stillResult = runProgram(
        scratch_.path(), {still.string(), "-o", (scratch_ / "still.gif").string()}, withoutFfmpeg);
    EXPECT_EQ(stillResult.exitStatus, 0) << stillResult.standardError;
    EXPECT_TRUE(decodeGifFile(scratch_ / "still.gif"));

    const ProgramResult clipResult = runProgram(
        scratch_.path(), {clip.string(), "-o", (scratch_ / "clip.gif").string()}, withoutFfmpeg);
    EXPECT_EQ(clipResult.exitStatus, 2);
    EXPECT_NE(clipResult.standardError.find(GIFEXPORT_AVFORMAT_LIBRARY), std::string::npos)
        << clipResult.standardError;
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "clip.gif"));
}

TEST_F(VideoInput, RefusesAPartOfWhatIsNoClip) {
    const std::filesystem::path still = scratch_ / "still.png";
    ASSERT_TRUE(
        succeeds("ffmpeg -y " + source("testsrc", 0.04) + " -frames:v 1 " + shellQuoted(still)));
    const ProgramResult result = runProgram(
        scratch_.path(), {"--start", "1", still.string(), "-o", (scratch_ / "o.gif").string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("no video"), std::string::npos) << result.standardError;
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "o.gif"));
}

// Images one after another in a file are frames too, except the images a
// JPEG's Multi-Picture index lists after it (a camera's preview or depth
// map), which belong to the one picture.
TEST_F(VideoInput, TakesEveryImageOfAFileOfImagesButOneMultiPictureJpeg) {
    const auto image = [&](const std::string& name, const std::string& size) {
        const std::filesystem::path path = scratch_ / name;
        EXPECT_TRUE(succeeds("ffmpeg -y -f lavfi -i testsrc2=s=" + size + " -frames:v 1 " +
                             shellQuoted(path)));
        return readFileBytes(path);
    };
    const std::vector<std::uint8_t> firstJpeg = image("a.jpg", "64x48");
    const std::vector<std::uint8_t> secondJpeg = image("b.jpg", "32x24");
    const std::vector<std::uint8_t> firstPng = image("a.png", "64x48");
    const std::vector<std::uint8_t> secondPng = image("b.png", "64x48");
    const auto joined = [](std::vector<std::uint8_t> first,
                           const std::vector<std::uint8_t>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // APP2 "MPF\0" and an empty index, right after the start of image.
    const std::vector<std::uint8_t> multiPictureSegment = {0xFF, 0xE2, 0, 14, 'M', 'P', 'F', 0,
                                                           0,    0,    0, 0,  0,   0,   0,   0};
    std::vector<std::uint8_t> multiPicture(firstJpeg.begin(), firstJpeg.begin() + 2);
    multiPicture.insert(multiPicture.end(), multiPictureSegment.begin(), multiPictureSegment.end());
    multiPicture.insert(multiPicture.end(), firstJpeg.begin() + 2, firstJpeg.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t frames;
    };
    for (const Case& c : {Case{"TwoJpegs", joined(firstJpeg, secondJpeg), 2},
                          Case{"TwoPngs", joined(firstPng, secondPng), 2},
                          Case{"MultiPictureJpeg", joined(multiPicture, secondJpeg), 1}}) {
        const std::filesystem::path input = scratch_ / "input";
        writeFileBytes(input, c.bytes);
        const std::vector<ShownFrame> shown = exportAndView({"--no-optimize", input.string()});
        EXPECT_EQ(shown.size(), c.frames) << c.name;
    }
}

// What ffmpeg writes to standard output, handed to gifexport on its
// standard input.
struct StreamCase {
    const char* name;
    const char* ffmpegOutput;
    // Bytes cut off the stream's end.
    std::size_t cutOff;
    const char* failure;  // empty: exported
    std::vector<std::string> flags = {};
};

class StandardInputStreams : public VideoInput, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StandardInputStreams, GiveEveryFrameOrFail) {
    const StreamCase& c = GetParam();
    const std::filesystem::path stream = scratch_ / "stream";
    ASSERT_TRUE(succeeds("ffmpeg -y " + source("testsrc", 1.0) + " " + c.ffmpegOutput + " " +
                         shellQuoted(stream)));
    std::filesystem::resize_file(stream, std::filesystem::file_size(stream) - c.cutOff);
    const std::filesystem::path output = scratch_ / "out.gif";
    std::FILE* input = std::fopen(stream.c_str(), "rb");
    ASSERT_NE(input, nullptr);
    ProgramOptions options;
    // Through a pipe, as from ffmpeg: no size, no seeking.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t feeder = ::fork();
    if (feeder == 0) {
        ::close(pipeEnds[0]);
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
            if (::write(pipeEnds[1], buffer, count) < 0) break;
        }
        ::_exit(0);
    }
    std::fclose(input);
    ::close(pipeEnds[1]);
    options.standardInputDescriptor = pipeEnds[0];
    std::vector<std::string> arguments = {"-q", "--no-optimize"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    arguments.insert(arguments.end(), {"-", "-o", output.string()});
    const ProgramResult result = runProgram(scratch_.path(), arguments, options);
    ::close(pipeEnds[0]);
    ::waitpid(feeder, nullptr, 0);
    if (*c.failure != '\0') {
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.standardError.find(c.failure), std::string::npos) << result.standardError;
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
    }
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(output);
    ASSERT_TRUE(gif);
    const std::vector<ShownFrame> shown = viewerFrames(*gif);
    EXPECT_EQ(shown.size(), std::size_t{kRate});
    std::vector<ShownFrame> evenly = shown;
    for (ShownFrame& frame : evenly) frame.delay = kHundredthsPerFrame;
    EXPECT_GT(meanPsnr(decodedFrames(stream, scratch_.path()), evenly), kLeastMeanPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardInputStreams,
    ::testing::Values(StreamCase{"Y4m", "-pix_fmt yuv420p -f yuv4mpegpipe", 0, ""},
                      StreamCase{"Matroska", "-c:v ffv1 -f matroska", 0, ""},
                      StreamCase{"ConcatenatedPngs", "-f image2pipe -c:v png", 0, ""},
                      StreamCase{"ConcatenatedJpegs", "-f image2pipe -c:v mjpeg -q:v 2", 0, ""},
                      StreamCase{"Y4mEndingWithinAFrame", "-pix_fmt yuv420p -f yuv4mpegpipe", 100,
                                 "ends within a frame"},
                      StreamCase{"PngsEndingWithinAnImage", "-f image2pipe -c:v png", 100,
                                 "ends within image"},
                      // 25 frames of 64 x 48 take 76,800 pixels.
                      StreamCase{"PngsBeyondThePixelBudget",
                                 "-f image2pipe -c:v png",
                                 0,
                                 "exceed the pixel budget of 50000 pixels",
                                 {"--max-pixels", "50000"}},
                      StreamCase{"Y4mBeyondThePixelBudget",
                                 "-pix_fmt yuv420p -f yuv4mpegpipe",
                                 0,
                                 "exceed the pixel budget of 50000 pixels",
                                 {"--max-pixels", "50000"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
