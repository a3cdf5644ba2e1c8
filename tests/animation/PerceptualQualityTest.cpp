// The default output looks right by a perceptual metric (SSIMULACRA, from
// libjxl's ssimulacra_main; lower is better) on small generated animations
// of the kinds where a coarse lossy step shows: a pan over a grainy photo,
// whose texture must not turn into flat blotches, and a screen recording,
// whose static background must keep its colours while a window moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr int kDelay = 10;

std::uint8_t clamped(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// A view moving three pixels a frame over a large grainy photo-like field.
std::vector<RgbaImage> grainyPan() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grain(-14, 14);
    constexpr int kFieldWidth = 160, kWidth = 112, kHeight = 72;
    std::vector<Rgba> field;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kFieldWidth; ++x) {
            const double shade = 60 * std::sin(x / 9.0) * std::cos(y / 7.0);
            const int halfX = x / 2;
            field.push_back({clamped(int(120 + shade) + grain(random)),
                             clamped(int(90 + halfX - shade / 2) + grain(random)),
                             clamped(int(70 + y + shade / 3) + grain(random)), 255});
        }
    }
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 8; ++k) {
        RgbaImage frame{kWidth, kHeight, {}};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                frame.pixels.push_back(field[std::size_t(y) * kFieldWidth + x + 3 * k]);
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

// A desktop of gradients and text-like lines, about a thousand colours,
// with a window and its shadow moving over it.
std::vector<RgbaImage> screenRecording() {
    constexpr int kWidth = 128, kHeight = 80;
    RgbaImage desktop{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgba pixel{clamped(40 + x), clamped(60 + y * 2), clamped(150 + (x + y) / 4), 255};
            if (y % 8 < 2 && (x / 3 + y / 8) % 5 != 0) pixel = {30, 30, 40, 255};
            desktop.pixels.push_back(pixel);
        }
    }
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 8; ++k) {
        RgbaImage frame = desktop;
        const int left = 10 + 6 * k, top = 12 + 2 * k;
        for (int y = top; y < top + 36; ++y) {
            for (int x = left; x < left + 50; ++x) {
                Rgba& pixel = frame.pixels[std::size_t(y) * kWidth + x];
                const bool shadow = x >= left + 46 || y >= top + 32;
                if (shadow) {
                    pixel = {clamped(pixel[0] / 2), clamped(pixel[1] / 2), clamped(pixel[2] / 2),
                             255};
                } else {
                    pixel = {clamped(230 - (y - top)), clamped(232 - (y - top)), 240, 255};
                    if ((y - top) % 6 == 3 && (x - left) % 7 < 5) pixel = {20, 20, 120, 255};
                }
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

double ssimulacra(const std::filesystem::path& original, const std::filesystem::path& shown) {
    const std::string command =
        "ssimulacra_main '" + original.string() + "' '" + shown.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return INFINITY;
    char line[256] = {};
    double score = INFINITY;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (std::sscanf(line, "%lf", &score) != 1) score = INFINITY;
    }
    if (::pclose(pipe) != 0) return INFINITY;
    return score;
}

struct PerceptualCase {
    const char* name;
    std::vector<RgbaImage> (*make)();
    // Mean SSIMULACRA of frames 1, 4 and 7 that the default output keeps
    // within.
    double maxScore;
};

void PrintTo(const PerceptualCase& perceptualCase, std::ostream* out) {
    *out << perceptualCase.name;
}

// The mean SSIMULACRA of frames 1, 4 and 7 of the frames exported as an
// animation with the options.
double meanScore(const std::vector<RgbaImage>& frames, const std::vector<std::string>& options) {
    ScratchDirectory scratch;
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--animate", "--delay", std::to_string(kDelay)});
    const std::vector<std::string> inputs = writePngFrames(scratch.path(), frames);
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const std::optional<GifFile> gif = exportAndDecode(scratch.path(), arguments);
    EXPECT_TRUE(gif);
    if (!gif) return INFINITY;
    const std::vector<RgbaImage> shown =
        screensAtInputTimes(viewerFrames(*gif), std::vector<int>(frames.size(), kDelay));
    EXPECT_EQ(shown.size(), frames.size());
    if (shown.size() != frames.size()) return INFINITY;
    double sum = 0;
    int count = 0;
    for (std::size_t k = 1; k < frames.size(); k += 3) {
        const auto shownPath = scratch / ("shown" + std::to_string(k) + ".png");
        writeFileBytes(shownPath, encodePng(rgbaPng(shown[k])));
        const double score =
            ssimulacra(scratch / ("frame" + std::to_string(k) + ".png"), shownPath);
        EXPECT_TRUE(std::isfinite(score)) << "ssimulacra_main failed on frame " << k;
        sum += score;
        ++count;
    }
    return sum / count;
}

class DefaultOutput : public ::testing::TestWithParam<PerceptualCase> {};

TEST_P(DefaultOutput, KeepsWithinItsPerceptualFloor) {
    EXPECT_LE(meanScore(GetParam().make(), {}), GetParam().maxScore);
}

INSTANTIATE_TEST_SUITE_P(Animations, DefaultOutput,
                         // The grainy pan scores 0.0397 by default; it scored 0.0435
                         // while pixels kept their colour by how little their source
                         // moved, and 0.0469 with the lossy step of 3 before that. The
                         // screen recording scores 0.0035.
                         ::testing::Values(PerceptualCase{"GrainyPan", grainyPan, 0.0420},
                                           PerceptualCase{"ScreenRecording", screenRecording,
                                                          0.0045}),
                         [](const ::testing::TestParamInfo<PerceptualCase>& info) {
                             return std::string(info.param.name);
                         });

// At --quality 98 a pixel takes the colour nearest to it with green, which
// carries most of the brightness, counting most: grain keeps its brightness
// texture, where nearest by plain distance traded it for hue. The grainy pan
// scores 0.0263; it scored 0.0293 with plain distances.
TEST(FinestColorsOutput, GrainyPanAtQuality98KeepsItsTexture) {
    EXPECT_LE(meanScore(grainyPan(), {"--quality", "98"}), 0.0275);
}

}  // namespace
