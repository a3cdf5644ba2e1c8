// The optimiser in process: its frames do not depend on how many threads
// map the colours, and its monitor follows both passes and stops both of
// its threads between frames.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "AnimationOptimizer.hpp"
#include "OptimizationStopped.hpp"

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

// A bright square moving over grain that changes in the second frame only:
// a large change once.
std::vector<animation::InputFrame> movingSquare(host::Size screen) {
    constexpr int kFrames = 5;
    std::vector<animation::InputFrame> frames;
    for (int k = 0; k < kFrames; ++k) {
        frames.push_back({grainyFrame(screen.width, screen.height, 10 + 25 * k, k == 1 ? 2 : 1),
                          {0, 0},
                          10,
                          host::kDisposalNotSpecified,
                          true});
    }
    return frames;
}

void expectSameFrames(const host::HostAnimation& one, const host::HostAnimation& other) {
    ASSERT_EQ(one.frames.size(), other.frames.size());
    for (std::size_t i = 0; i < one.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(one.frames[i].position.x, other.frames[i].position.x);
        EXPECT_EQ(one.frames[i].position.y, other.frames[i].position.y);
        EXPECT_EQ(one.frames[i].disposal, other.frames[i].disposal);
        EXPECT_EQ(one.frames[i].waitTime, other.frames[i].waitTime);
        EXPECT_TRUE(sameBitmap(one.frames[i].bitmap.bitmap(), other.frames[i].bitmap.bitmap()));
        EXPECT_TRUE(sameBitmap(one.frames[i].bitmap.mask(), other.frames[i].bitmap.mask()));
    }
}

// Several bands of rows, so that mapping runs on several threads.
constexpr host::Size kScreen{200, 300};

TEST(OptimizerThreads, GiveTheSameFramesForAnyCount) {
    const std::vector<animation::InputFrame> frames = movingSquare(kScreen);
    animation::OptimizerSettings oneThread;
    oneThread.maxWorkers = 1;
    animation::OptimizerSettings fourThreads;
    fourThreads.maxWorkers = 4;
    expectSameFrames(animation::optimizeAnimation(frames, kScreen, 0, oneThread),
                     animation::optimizeAnimation(frames, kScreen, 0, fourThreads));
}

TEST(OptimizerMonitor, CountsEveryFrameOfBothPassesAndLeavesTheFramesAsTheyWere) {
    const std::vector<animation::InputFrame> frames = movingSquare(kScreen);
    std::vector<std::size_t> done;
    std::vector<std::size_t> totals;
    animation::OptimizerSettings followed;
    followed.monitor.progress = [&](std::size_t frame, std::size_t total) {
        done.push_back(frame);
        totals.push_back(total);
    };
    followed.monitor.stopRequested = [] { return false; };
    const host::HostAnimation monitored =
        animation::optimizeAnimation(frames, kScreen, 0, followed);
    const std::size_t total = 2 * frames.size();
    std::vector<std::size_t> expected(total);
    for (std::size_t i = 0; i < total; ++i) expected[i] = i + 1;
    EXPECT_EQ(done, expected);
    EXPECT_EQ(totals, std::vector<std::size_t>(total, total));
    expectSameFrames(monitored, animation::optimizeAnimation(frames, kScreen, 0));
}

struct StopCase {
    const char* name;
    // Frames of both passes done when the monitor asks to stop; five frames
    // make ten.
    std::size_t framesDone;
};

void PrintTo(const StopCase& stop, std::ostream* out) {
    *out << stop.name;
}

class OptimizerStop : public ::testing::TestWithParam<StopCase> {};

// The call ends with OptimizationStopped once both threads have finished:
// a thread left running would be reported by ThreadSanitizer, a lost wakeup
// would hang the test.
TEST_P(OptimizerStop, EndsBothThreadsAfterTheFramesDone) {
    const std::vector<animation::InputFrame> frames = movingSquare(kScreen);
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t reported = 0;
    std::size_t polls = 0;
    bool onCaller = true;
    animation::OptimizerSettings settings;
    settings.monitor.progress = [&](std::size_t frame, std::size_t) {
        reported = frame;
        onCaller = onCaller && std::this_thread::get_id() == caller;
    };
    settings.monitor.stopRequested = [&] {
        ++polls;
        onCaller = onCaller && std::this_thread::get_id() == caller;
        return reported >= GetParam().framesDone;
    };
    EXPECT_THROW(animation::optimizeAnimation(frames, kScreen, 0, settings),
                 animation::OptimizationStopped);
    EXPECT_EQ(reported, GetParam().framesDone);
    EXPECT_EQ(polls, GetParam().framesDone + 1);
    EXPECT_TRUE(onCaller);
}

INSTANTIATE_TEST_SUITE_P(Frames, OptimizerStop,
                         ::testing::Values(StopCase{"BeforeTheFirst", 0},
                                           StopCase{"WhileSurveying", 2},
                                           StopCase{"AfterTheSurvey", 5},
                                           StopCase{"WhileMapping", 7},
                                           StopCase{"AfterTheLast", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
