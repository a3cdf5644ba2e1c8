// A graphic control extension belongs to the one image that follows it: a
// frame without its own imports opaque, with no delay and no disposal, even
// right after a frame whose extension made the same colour index
// transparent.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MaskBits.hpp"
#include "PictureImporter.hpp"

namespace {

constexpr std::uint64_t kPixelBudget = 1 << 20;
constexpr std::int32_t kWidth = 2;
constexpr std::uint8_t kBlueIndex = 1;
constexpr std::int32_t kFirstDelay = 50;

// A 2x1 image of colour index 1: LZW with 2-bit codes (clear 4, 1, 1, end 5
// in 3 bits each).
const std::vector<std::uint8_t> kImage = {
    0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,  // descriptor, no local table
    0x02, 0x02, 0x4C, 0x0A, 0x00,                                // code size, one sub-block, end
};

// Two 2x1 frames of colour index 1 (blue) on a red-and-blue global table:
// the first behind an extension that makes index 1 transparent, waits 50
// hundredths and restores the background; the second without an extension.
std::vector<std::uint8_t> gifWithAnUncontrolledSecondFrame() {
    std::vector<std::uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a', 0x02, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,  // screen
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                                      // red, blue
        // Disposal 2 (restore background), transparent index 1, delay 50.
        0x21, 0xF9, 0x04, 0x09, kFirstDelay, 0x00, kBlueIndex, 0x00,
    };
    gif.insert(gif.end(), kImage.begin(), kImage.end());
    gif.insert(gif.end(), kImage.begin(), kImage.end());
    gif.push_back(0x3B);
    return gif;
}

int transparentPixels(const host::AnimationFrame& frame) {
    const host::HostBitmap& mask = frame.bitmap.mask();
    if (mask.isEmpty()) return 0;
    int count = 0;
    for (std::int32_t x = 0; x < kWidth; ++x) count += host::maskBitSet(mask.row(0), x) ? 1 : 0;
    return count;
}

TEST(GifFrameControl, AFrameWithoutItsOwnExtensionIsOpaqueWithNoDelayNorDisposal) {
    cli::Outcome<cli::Picture> picture =
        cli::importPictureBytes(gifWithAnUncontrolledSecondFrame(), kPixelBudget);
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;
    const std::vector<host::AnimationFrame>& frames = picture.value().animation.frames;
    ASSERT_EQ(frames.size(), 2u);

    EXPECT_EQ(transparentPixels(frames[0]), kWidth);
    EXPECT_EQ(frames[0].waitTime, kFirstDelay);
    EXPECT_EQ(frames[0].disposal, host::kDisposalRestoreBackground);

    EXPECT_EQ(transparentPixels(frames[1]), 0);
    EXPECT_EQ(frames[1].bitmap.bitmap().pixelColor(0, 0), host::makeColor(0x00, 0x00, 0xFF));
    EXPECT_EQ(frames[1].waitTime, 0);
    EXPECT_EQ(frames[1].disposal, host::kDisposalNotSpecified);
}

}  // namespace
