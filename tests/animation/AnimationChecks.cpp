/*
 * Compares what a viewer shows of an exported GIF with the RGBA frames it was made from. Tests
 * write their inputs as PNG files, run the exporter and decode its output; the decoded frames,
 * once turned into timed screens, are lined up with the input frames by time, since the two lists
 * may differ in length. The checks then work on pairs of images, giving either a decibel figure or
 * an assertion result that names the first differing pixel.
 */
#include "AnimationChecks.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "ProgramRun.hpp"
#include "TestImages.hpp"

namespace {

constexpr double kPeak = 255.0;

::testing::AssertionResult differsAt(int x, int y, const char* what) {
    return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << ")";
}

}  // namespace

std::vector<RgbaImage> screensAtInputTimes(const std::vector<ShownFrame>& shown,
                                           const std::vector<int>& inputDelays) {
    std::vector<RgbaImage> screens;
    int due = 0;
    std::size_t current = 0;
    int currentEnds = shown.empty() ? 0 : shown.front().delay;
    // With shown delays 20 and 10 and input delays 10, 10, 10, the due times 0, 10 and 20 pick
    // frames 0, 0 and 1: a frame ending exactly when an input is due has already given way to the
    // next.
    for (int delay : inputDelays) {
        while (current + 1 < shown.size() && currentEnds <= due) {
            ++current;
            currentEnds += shown[current].delay;
        }
        // An empty shown list makes at() throw as soon as there is an input delay.
        screens.push_back(shown.at(current).image);
        due += delay;
    }
    return screens;
}

int totalDelay(const std::vector<ShownFrame>& shown) {
    int total = 0;
    for (const ShownFrame& frame : shown) total += frame.delay;
    return total;
}

std::size_t distinctOpaqueColors(const RgbaImage& image) {
    std::set<std::array<std::uint8_t, 4>> colors;
    for (const auto& pixel : image.pixels) {
        // Alpha is part of the key, so one RGB value with two nonzero alphas counts twice.
        if (pixel[3] != 0) colors.insert(pixel);
    }
    return colors.size();
}

double psnr(const RgbaImage& expected, const RgbaImage& actual) {
    double squares = 0;
    std::size_t samples = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        // Colour under a transparent pixel is never seen, so it must not add to the error or the
        // sample count.
        if (expected.pixels[i][3] == 0 || actual.pixels[i][3] == 0) continue;
        for (int c = 0; c < 3; ++c) {
            const double d = double(expected.pixels[i][c]) - double(actual.pixels[i][c]);
            squares += d * d;
        }
        samples += 3;
    }
    // Also the result when no pixel was compared, which keeps 0 / 0 out of the formula. An error
    // of 5 in every channel gives 10 * log10(65025 / 25), about 34.2 dB.
    if (squares == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(kPeak * kPeak * double(samples) / squares);
}

double blurredPsnr(const RgbaImage& expected, const RgbaImage& actual) {
    constexpr int kBox = 4;
    double squares = 0;
    std::size_t samples = 0;
    for (int y = 0; y + kBox <= expected.height; ++y) {
        for (int x = 0; x + kBox <= expected.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double difference = 0;
                for (int dy = 0; dy < kBox; ++dy) {
                    for (int dx = 0; dx < kBox; ++dx) {
                        // Signed differences are summed before squaring, so opposite errors within
                        // a box cancel, as in dithering. This equals the difference of the two box
                        // means.
                        difference += double(expected.at(x + dx, y + dy)[c]) -
                                      double(actual.at(x + dx, y + dy)[c]);
                    }
                }
                difference /= kBox * kBox;
                squares += difference * difference;
                ++samples;
            }
        }
    }
    if (squares == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(kPeak * kPeak * double(samples) / squares);
}

::testing::AssertionResult sameScreen(const RgbaImage& expected, const RgbaImage& actual) {
    // Must come first: the loops below index both images by the expected size.
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << "screen sizes differ";
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (expected.at(x, y) != actual.at(x, y)) return differsAt(x, y, "pixel differs");
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameTransparency(const RgbaImage& expected, const RgbaImage& actual) {
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // Alpha counts only as zero or nonzero, so 128 matches 255.
            if ((expected.at(x, y)[3] == 0) != (actual.at(x, y)[3] == 0)) {
                return differsAt(x, y, "transparency differs");
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult staticPixelsStay(const RgbaImage& sourceBefore,
                                            const RgbaImage& sourceAfter,
                                            const RgbaImage& shownBefore,
                                            const RgbaImage& shownAfter) {
    for (int y = 0; y < sourceAfter.height; ++y) {
        for (int x = 0; x < sourceAfter.width; ++x) {
            if (sourceBefore.at(x, y) != sourceAfter.at(x, y)) continue;
            // Shown is compared with shown, not with the source, so a reduced colour passes as
            // long as it holds still.
            if (shownBefore.at(x, y) != shownAfter.at(x, y)) {
                return differsAt(x, y, "a static pixel changed");
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> writePngFrames(const std::filesystem::path& directory,
                                        const std::vector<RgbaImage>& frames) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::filesystem::path path = directory / ("frame" + std::to_string(i) + ".png");
        writeFileBytes(path, encodePng(rgbaPng(frames[i])));
        paths.push_back(path.string());
    }
    return paths;
}

std::optional<GifFile> exportAndDecode(const std::filesystem::path& directory,
                                       std::vector<std::string> arguments) {
    const std::filesystem::path output = directory / "out.gif";
    arguments.insert(arguments.end(), {"-o", output.string()});
    const ProgramResult result = runProgram(directory, arguments);
    // A failed run is recorded without stopping here; the caller still has to check the optional.
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return decodeGifFile(output);
}
