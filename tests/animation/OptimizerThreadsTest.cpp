// The optimiser in process: its frames do not depend on how many threads
// map the colours.
#include <gtest/gtest.h>

#include <random>

#include "AnimationOptimizer.hpp"

namespace {

// A grainy RGB frame (far more than 255 colours) with a bright square at
// the given column.
host::MaskedBitmap grainyFrame(int width, int height, int squareLeft, std::uint32_t seed) {
    host::HostBitmap bitmap(host::Size{width, height}, host::PixelFormat::Rgb24);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(0, 40);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* rgb = bitmap.mutableRow(y);
        for (int x = 0; x < width; ++x, rgb += 3) {
            const bool square = x >= squareLeft && x < squareLeft + 12 && y >= 20 && y < 32;
            rgb[0] = square ? 250 : std::uint8_t(x + grain(random));
            rgb[1] = square ? 250 : std::uint8_t(y + grain(random));
            rgb[2] = square ? 20 : std::uint8_t(100 + grain(random));
        }
    }
    return host::MaskedBitmap(bitmap);
}

bool sameBitmap(const host::HostBitmap& a, const host::HostBitmap& b) {
    if (a.isEmpty() != b.isEmpty()) return false;
    if (a.isEmpty()) return true;
    if (a.sizePixels().width != b.sizePixels().width ||
        a.sizePixels().height != b.sizePixels().height || a.stride() != b.stride()) {
        return false;
    }
    for (int y = 0; y < a.sizePixels().height; ++y) {
        if (!std::equal(a.row(y), a.row(y) + a.stride(), b.row(y))) return false;
    }
    return true;
}

TEST(OptimizerThreads, GiveTheSameFramesForAnyCount) {
    const host::Size screen{200, 300};  // several bands of rows
    std::vector<animation::InputFrame> frames;
    for (int k = 0; k < 5; ++k) {
        // The grain changes in the second frame only: a large change once.
        frames.push_back({grainyFrame(screen.width, screen.height, 10 + 25 * k, k == 1 ? 2 : 1),
                          {0, 0},
                          10,
                          host::kDisposalNotSpecified,
                          true});
    }
    animation::OptimizerSettings oneThread;
    oneThread.maxWorkers = 1;
    animation::OptimizerSettings fourThreads;
    fourThreads.maxWorkers = 4;
    const host::HostAnimation one = animation::optimizeAnimation(frames, screen, 0, oneThread);
    const host::HostAnimation four = animation::optimizeAnimation(frames, screen, 0, fourThreads);
    ASSERT_EQ(one.frames.size(), four.frames.size());
    for (std::size_t i = 0; i < one.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(one.frames[i].position.x, four.frames[i].position.x);
        EXPECT_EQ(one.frames[i].position.y, four.frames[i].position.y);
        EXPECT_EQ(one.frames[i].disposal, four.frames[i].disposal);
        EXPECT_TRUE(sameBitmap(one.frames[i].bitmap.bitmap(), four.frames[i].bitmap.bitmap()));
        EXPECT_TRUE(sameBitmap(one.frames[i].bitmap.mask(), four.frames[i].bitmap.mask()));
    }
}

}  // namespace
