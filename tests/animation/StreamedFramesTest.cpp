// Frames the optimiser reads from a source, one at a time and twice, give
// the frames for the filter that the same frames held in memory give, and
// each of them reaches the sink while the source is still being read: the
// optimiser holds neither the input nor the output whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AnimationOptimizer.hpp"
#include "IdenticalBitmaps.hpp"

namespace {

constexpr host::Size kScreen{96, 64};
constexpr std::size_t kFrames = 24;
constexpr std::int32_t kSide = 20;
// Frames mapped ahead of the cutting, plus the one the cutting holds back
// for its disposal and the one being mapped.
constexpr std::size_t kMostFramesInFlight = 4;

// A gradient of more colours than a frame holds, with a square that moves
// and turns transparent on every fifth frame.
animation::InputFrame generatedFrame(std::size_t index) {
    host::HostBitmap bitmap(kScreen, host::PixelFormat::Rgb24);
    host::HostBitmap mask;
    const std::int32_t left = std::int32_t(index * 3 % std::size_t(kScreen.width - kSide));
    for (std::int32_t y = 0; y < kScreen.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < kScreen.width; ++x) {
            const bool square = x >= left && x < left + kSide && y >= 20 && y < 20 + kSide;
            row[3 * x] = std::uint8_t(square ? 250 - index * 5 : x * 2);
            row[3 * x + 1] = std::uint8_t(square ? 40 : y * 3);
            row[3 * x + 2] = std::uint8_t(square ? index * 9 : (x + y) * 7);
            if (square && index % 5 == 4) {
                if (mask.isEmpty()) mask = host::HostBitmap(kScreen, host::PixelFormat::Mono1);
                mask.mutableRow(y)[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return animation::InputFrame{host::MaskedBitmap(std::move(bitmap), std::move(mask)),
                                 {0, 0},
                                 std::int32_t(4 + index % 3),
                                 host::kDisposalNotSpecified,
                                 index == 0};
}

// Takes the frames on the optimiser's cutting thread; the count is read
// while it runs.
class Received final : public animation::FrameSink {
public:
    void add(host::AnimationFrame frame) override {
        frames.push_back(std::move(frame));
        count = frames.size();
    }

    std::vector<host::AnimationFrame> frames;
    std::atomic<std::size_t> count{0};
};

// Makes each frame when it is asked for, and remembers how many frames the
// sink held when each frame of the second pass was asked for.
class GeneratedFrames final : public animation::FrameSource {
public:
    explicit GeneratedFrames(const Received& received) : received_(received) {}

    std::size_t frameCount() const override { return kFrames; }
    const animation::InputFrame& next() override {
        if (passes_ == 2) sunkWhenAsked.push_back(received_.count);
        current_ = generatedFrame(next_++);
        return current_;
    }
    void rewind() override {
        next_ = 0;
        ++passes_;
    }

    std::vector<std::size_t> sunkWhenAsked;

private:
    const Received& received_;
    animation::InputFrame current_;
    std::size_t next_ = 0;
    int passes_ = 1;
};

TEST(StreamedFrames, GiveTheFramesOfTheSameFramesHeldAndReachTheSinkAsTheyAreRead) {
    std::vector<animation::InputFrame> held;
    for (std::size_t i = 0; i < kFrames; ++i) held.push_back(generatedFrame(i));
    animation::OptimizerSettings settings;
    settings.maxColors = 64;
    const host::HostAnimation expected = animation::optimizeAnimation(held, kScreen, 0, settings);

    Received received;
    GeneratedFrames source(received);
    animation::optimizeAnimation(source, kScreen, settings, received);

    ASSERT_EQ(received.frames.size(), expected.frames.size());
    for (std::size_t i = 0; i < expected.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const host::AnimationFrame& one = received.frames[i];
        const host::AnimationFrame& other = expected.frames[i];
        EXPECT_EQ(one.position.x, other.position.x);
        EXPECT_EQ(one.position.y, other.position.y);
        EXPECT_EQ(one.waitTime, other.waitTime);
        EXPECT_EQ(one.disposal, other.disposal);
        EXPECT_TRUE(identicalBitmaps(one.bitmap.bitmap(), other.bitmap.bitmap()));
        EXPECT_TRUE(identicalBitmaps(one.bitmap.mask(), other.bitmap.mask()));
    }
    // Every frame differs from the one before: each is cut as the mapping
    // goes on, not collected until the end.
    ASSERT_EQ(source.sunkWhenAsked.size(), kFrames);
    for (std::size_t i = kMostFramesInFlight; i < kFrames; ++i) {
        EXPECT_GE(source.sunkWhenAsked[i] + kMostFramesInFlight, i) << "frame " << i;
    }
}

}  // namespace
