// The optimiser leaves a frame's unchanged pixels transparent or draws them
// again, whichever encodes smaller: no frame it writes encodes larger than
// the same frame with every unchanged pixel left transparent.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <set>

#include "AnimationChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Bytes the encoders' estimates may differ by on one frame.
constexpr double kEstimateSlack = 1.02;
constexpr std::size_t kEstimateSlackBytes = 4;

// A screen recording: a still desktop of fine grain in 200 colours, a cursor
// and a clock changing at opposite corners, so that each frame's area is
// the whole screen, nearly all of it unchanged.
std::vector<RgbaImage> recording() {
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    RgbaImage desktop{kWidth, kHeight, {}};
    std::uint32_t state = 12345;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t color = (state >> 16) % 200;
        desktop.pixels.push_back({static_cast<std::uint8_t>(color),
                                  static_cast<std::uint8_t>(255 - color),
                                  static_cast<std::uint8_t>(color * 7 % 256), 255});
    }
    std::vector<RgbaImage> frames;
    for (int k = 0; k < 6; ++k) {
        RgbaImage frame = desktop;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                frame.pixels[std::size_t(2 + k + y) * kWidth + 3 + 2 * k + x] = {255, 255, 255,
                                                                                 255};
                frame.pixels[std::size_t(kHeight - 5 + y) * kWidth + kWidth - 6 + x] = {
                    static_cast<std::uint8_t>(40 * k), 0, 0, 255};
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

std::size_t encodedBytes(const GifFile& gif, const GifFrame& frame) {
    GifFile alone;
    alone.screenWidth = gif.screenWidth;
    alone.screenHeight = gif.screenHeight;
    alone.frames = {frame};
    return encodeGif(alone).size();
}

TEST(ChosenPatch, EncodesNoLargerThanLeavingUnchangedPixelsTransparent) {
    ScratchDirectory scratch;
    const std::vector<RgbaImage> frames = recording();
    std::vector<std::string> arguments = {"--animate"};
    const std::vector<std::string> inputs = writePngFrames(scratch.path(), frames);
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const std::optional<GifFile> gif = exportAndDecode(scratch.path(), arguments);
    ASSERT_TRUE(gif);
    const std::vector<ShownFrame> shown = viewerFrames(*gif);
    ASSERT_EQ(shown.size(), frames.size());
    std::size_t chosenTotal = 0;
    std::size_t hiddenTotal = 0;
    for (std::size_t k = 1; k < gif->frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const GifFrame& frame = gif->frames[k];
        ASSERT_NE(gif->frames[k - 1].disposal, DISPOSE_PREVIOUS);
        RgbaImage before = shown[k - 1].image;
        if (gif->frames[k - 1].disposal == DISPOSE_BACKGROUND) {
            const GifFrame& last = gif->frames[k - 1];
            for (int y = last.top; y < last.top + last.height; ++y) {
                for (int x = last.left; x < last.left + last.width; ++x) {
                    before.pixels[std::size_t(y) * before.width + x] = {0, 0, 0, 0};
                }
            }
        }
        // The same frame, every pixel that shows what is already there
        // transparent: through its own transparent index, or one that no
        // pixel uses.
        const GifFrame& chosen = frame;
        GifFrame hidden = frame;
        if (hidden.transparentIndex < 0) {
            const std::set<std::uint8_t> used(frame.indices.begin(), frame.indices.end());
            int unused = 0;
            while (used.count(std::uint8_t(unused)) != 0) ++unused;
            ASSERT_LT(std::size_t(unused), frame.colors.size());
            hidden.transparentIndex = unused;
        }
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.transparentAt(x, y)) continue;
                const Rgb color = frame.colorAt(x, y);
                const Rgba& there = before.at(frame.left + x, frame.top + y);
                if (there == Rgba{color[0], color[1], color[2], 255}) {
                    hidden.indices[std::size_t(y) * frame.width + x] =
                        std::uint8_t(hidden.transparentIndex);
                }
            }
        }
        const std::size_t chosenBytes = encodedBytes(*gif, chosen);
        const std::size_t hiddenBytes = encodedBytes(*gif, hidden);
        EXPECT_LE(double(chosenBytes), kEstimateSlack * double(hiddenBytes) + kEstimateSlackBytes);
        chosenTotal += chosenBytes;
        hiddenTotal += hiddenBytes;
    }
    EXPECT_LE(chosenTotal, hiddenTotal);
}

}  // namespace
