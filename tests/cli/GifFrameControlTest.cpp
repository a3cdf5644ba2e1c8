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
constexpr std::uint8_t kFirstDelay = 50;

const std::vector<std::uint8_t> kSignature = {'G', 'I', 'F', '8', '9', 'a'};
// A 2x1 screen with a global table of two colours: red, blue.
const std::vector<std::uint8_t> kScreen = {0x02, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                           0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
// Disposal 2 (restore the background), transparent index 1, a delay of 50.
const std::vector<std::uint8_t> kControl = {0x21,        0xF9, 0x04,       0x09,
                                            kFirstDelay, 0x00, kBlueIndex, 0x00};
// A 2x1 image of colour index 1, without a local table: LZW with 2-bit
// codes (clear 4, 1, 1, end 5 in 3 bits each) in one sub-block.
const std::vector<std::uint8_t> kImage = {0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01,
                                          0x00, 0x00, 0x02, 0x02, 0x4C, 0x0A, 0x00};
constexpr std::uint8_t kTrailer = 0x3B;

// Two frames of blue: the first behind the control extension, which makes
// that index transparent; the second without one.
std::vector<std::uint8_t> gifWithAnUncontrolledSecondFrame() {
    std::vector<std::uint8_t> gif;
    for (const std::vector<std::uint8_t>* part :
         {&kSignature, &kScreen, &kControl, &kImage, &kImage}) {
        gif.insert(gif.end(), part->begin(), part->end());
    }
    gif.push_back(kTrailer);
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
