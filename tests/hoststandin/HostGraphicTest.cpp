/*
 * Checks one graphic type that holds either a still bitmap, with or without a mask, or an
 * animation. Whatever it was built from, it answers the same questions: transparency, preferred
 * size and unit, the bitmap and the animation. The size starts out in pixels, from the bitmap or
 * from the animation's display size, and can be replaced on a copy without touching the source.
 */
#include <gtest/gtest.h>

#include "HostGraphic.hpp"

namespace host {
namespace {

TEST(HostGraphicTest, StillBitmapPrefersItsPixelSize) {
    const HostGraphic graphic(HostBitmap({30, 20}, PixelFormat::Rgb24));
    EXPECT_FALSE(graphic.isAnimated());
    EXPECT_FALSE(graphic.isTransparent());
    EXPECT_EQ(graphic.preferredMapUnit(), MapUnit::Pixel);
    EXPECT_EQ(graphic.preferredMapMode().dotsPerInch, kDefaultDotsPerInch);
    EXPECT_EQ(graphic.preferredSize().width, 30);
    EXPECT_EQ(graphic.preferredSize().height, 20);
    // Without a mask the masked bitmap can still be asked for; its mask is just empty.
    EXPECT_TRUE(graphic.maskedBitmap().mask().isEmpty());
    EXPECT_EQ(graphic.bitmap().sizePixels().width, 30);
}

TEST(HostGraphicTest, MaskedBitmapReportsTransparencyEvenWithoutMask) {
    // Being built from a MaskedBitmap is enough to count as transparent, even when no mask came
    // with it.
    const HostGraphic graphic(MaskedBitmap(HostBitmap({2, 2}, PixelFormat::Rgb24)));
    EXPECT_TRUE(graphic.isTransparent());
    EXPECT_TRUE(graphic.maskedBitmap().mask().isEmpty());
}

TEST(HostGraphicTest, AnimationKeepsItsFramesAndCopiesAreIndependent) {
    HostAnimation animation;
    animation.displaySize = {8, 6};
    animation.loopCount = 3;
    AnimationFrame frame;
    frame.bitmap = MaskedBitmap(HostBitmap({4, 3}, PixelFormat::Rgb24),
                                HostBitmap({4, 3}, PixelFormat::Mono1));
    frame.position = {2, 1};
    frame.waitTime = 50;
    animation.frames = {frame, frame};
    HostGraphic graphic(animation);
    EXPECT_TRUE(graphic.isAnimated());
    EXPECT_TRUE(graphic.isTransparent());
    EXPECT_EQ(graphic.animation().frameCount(), 2);
    EXPECT_EQ(graphic.animation().loopCount, 3);
    EXPECT_EQ(graphic.preferredSize().width, 8);
    // The frame is 4 wide while the display is 8, which tells the two sizes apart.
    EXPECT_EQ(graphic.bitmap().sizePixels().width, 4) << "the first frame";

    HostGraphic copy = graphic;
    // Sets size and unit together, since 100 by 50 means nothing without its unit.
    copy.setPreferredSize({100, 50}, {MapUnit::HundredthMillimetre, kDefaultDotsPerInch});
    EXPECT_EQ(copy.preferredMapUnit(), MapUnit::HundredthMillimetre);
    EXPECT_EQ(copy.preferredSize().width, 100);
    EXPECT_EQ(graphic.preferredMapUnit(), MapUnit::Pixel);
    EXPECT_EQ(graphic.preferredSize().width, 8);
}

TEST(HostGraphicTest, DefaultGraphicIsAnEmptyBitmap) {
    const HostGraphic graphic;
    EXPECT_FALSE(graphic.isAnimated());
    EXPECT_FALSE(graphic.isTransparent());
    EXPECT_TRUE(graphic.bitmap().isEmpty());
    // A graphic that is not animated still answers here, with an animation of no frames.
    EXPECT_EQ(graphic.animation().frameCount(), 0);
}

}  // namespace
}  // namespace host
