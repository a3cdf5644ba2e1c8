// --no-dither maps every pixel to its nearest palette colour; without it the
// reduction diffuses the error, so some pixels take another colour.
#include <gtest/gtest.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

int squaredDistance(const Rgb& color, const std::array<std::uint8_t, 4>& pixel) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += (color[c] - pixel[c]) * (color[c] - pixel[c]);
    return sum;
}

// Pixels whose colour is farther from the source than the nearest entry of
// the frame's colour table.
int pixelsNotAtTheirNearestColor(const GifFrame& frame, const RgbaImage& source) {
    int count = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            int nearest = squaredDistance(frame.colors.front(), source.at(x, y));
            for (const Rgb& color : frame.colors)
                nearest = std::min(nearest, squaredDistance(color, source.at(x, y)));
            if (squaredDistance(frame.colorAt(x, y), source.at(x, y)) != nearest) ++count;
        }
    }
    return count;
}

TEST(Dithering, NoDitherMapsEveryPixelToItsNearestColor) {
    ScratchDirectory scratch;
    // Far more than 256 colours, so the palette is full and has no padding.
    const RgbaImage image = noisyImage(96, 64, 3);
    writeFileBytes(scratch / "in.png", encodePng(rgbaPng(image)));

    const ProgramResult plain = runProgram(
        scratch.path(),
        {"--no-dither", (scratch / "in.png").string(), "-o", (scratch / "plain.gif").string()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.standardError;
    const ProgramResult dithered = runProgram(
        scratch.path(), {(scratch / "in.png").string(), "-o", (scratch / "dithered.gif").string()});
    ASSERT_EQ(dithered.exitStatus, 0) << dithered.standardError;

    const std::optional<GifFile> plainGif = decodeGifFile(scratch / "plain.gif");
    const std::optional<GifFile> ditheredGif = decodeGifFile(scratch / "dithered.gif");
    ASSERT_TRUE(plainGif && ditheredGif);
    ASSERT_EQ(plainGif->frames.front().colors.size(), 256u);
    EXPECT_EQ(pixelsNotAtTheirNearestColor(plainGif->frames.front(), image), 0);
    EXPECT_GT(pixelsNotAtTheirNearestColor(ditheredGif->frames.front(), image), 0);
}

}  // namespace
