// Progress reaches the callback at most once per three percent, never at
// 100, carries its last value from frame to frame, rises steadily for any
// frame count, and a true answer cancels the export after the current row.

#include <gtest/gtest.h>

#include <algorithm>

#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;

struct ProgressRecorder {
    std::vector<std::uint32_t> percents;
    bool cancel = false;

    static bool record(void* callerData, std::uint32_t percent) {
        auto* self = static_cast<ProgressRecorder*>(callerData);
        self->percents.push_back(percent);
        return self->cancel;
    }
};

std::vector<std::uint32_t> everyThird(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t value = first; value <= last; value += 3) values.push_back(value);
    return values;
}

host::HostGraphic stillOfRows(std::int32_t rows) {
    return host::HostGraphic(rgbBitmap({4, rows}, patternColor));
}

host::HostGraphic animationOfFrames(int frameCount, std::int32_t rows) {
    std::vector<host::AnimationFrame> frames(static_cast<std::size_t>(frameCount));
    for (host::AnimationFrame& frame : frames) {
        frame.bitmap = host::MaskedBitmap(rgbBitmap({4, rows}, patternColor));
    }
    return host::HostGraphic(animationOf(frames, {4, rows}, 0));
}

struct ProgressCase {
    const char* name;
    std::function<host::HostGraphic()> graphic;
    std::vector<std::uint32_t> expected;
};

void PrintTo(const ProgressCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ProgressSequence : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressSequence, ReachesTheCallbackAtTheseValues) {
    ProgressRecorder recorder;
    ExportSettings settings;
    settings.callback = &ProgressRecorder::record;
    settings.callerData = &recorder;
    EXPECT_TRUE(exportGraphic(GetParam().graphic(), settings).succeeded);
    EXPECT_EQ(recorder.percents, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, ProgressSequence,
    ::testing::Values(
        // Row y of 100 is y percent: first at row 3, never at row 0.
        ProgressCase{"Still100Rows", [] { return stillOfRows(100); }, everyThird(3, 99)},
        ProgressCase{"StillOf1RowNeverReachesIt", [] { return stillOfRows(1); }, {}},
        ProgressCase{"StillOf2RowsAt50", [] { return stillOfRows(2); }, {50}},
        // Frames run 0-33, 33-66 and 66-100.
        ProgressCase{"ThreeFramesOf40Rows", [] { return animationOfFrames(3, 40); },
                     everyThird(3, 99)},
        // 50 then 51: the value of the last call carries into the next frame.
        ProgressCase{"TwoFramesOf50Rows", [] { return animationOfFrames(2, 50); },
                     everyThird(3, 99)},
        // Frame k of n starts at 100 * k / n: more frames than percent still
        // rise steadily.
        ProgressCase{"OneHundredAndOneFramesOf3Rows", [] { return animationOfFrames(101, 3); },
                     everyThird(3, 99)},
        ProgressCase{"OneHundredAndFiftyFramesOf1Row", [] { return animationOfFrames(150, 1); },
                     everyThird(3, 99)}),
    [](const auto& info) { return std::string(info.param.name); });

class ProgressOfFrameCount : public ::testing::TestWithParam<int> {};

// Truncated steps once added up to less than 100: 34 frames stopped at 66 %
// and 60 frames at 57 %.
TEST_P(ProgressOfFrameCount, RisesIntoTheLastFramesRange) {
    const int frameCount = GetParam();
    ProgressRecorder recorder;
    ExportSettings settings;
    settings.callback = &ProgressRecorder::record;
    settings.callerData = &recorder;
    ASSERT_TRUE(exportGraphic(animationOfFrames(frameCount, 3), settings).succeeded);
    ASSERT_FALSE(recorder.percents.empty());
    EXPECT_TRUE(std::is_sorted(recorder.percents.begin(), recorder.percents.end()));
    EXPECT_GE(recorder.percents.back(), 100u * static_cast<std::uint32_t>(frameCount - 1) /
                                            static_cast<std::uint32_t>(frameCount));
    EXPECT_LT(recorder.percents.back(), 100u);
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, ProgressOfFrameCount, ::testing::Values(3, 7, 34, 60, 99),
                         ::testing::PrintToStringParamName());

// What the callback sees when frame k of n runs from k * q to (k + 1) * q
// percent with q = 100 / n: the sequence for frame counts that divide 100.
std::vector<std::uint32_t> equalShares(std::uint32_t frameCount, std::uint32_t rows) {
    const std::uint32_t share = 100 / frameCount;
    std::vector<std::uint32_t> values;
    std::uint32_t last = 0;
    for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint32_t percent = frame * share + share * y / rows;
            if (percent < last + 3) continue;
            last = percent;
            values.push_back(percent);
        }
    }
    return values;
}

class ProgressOfFrameCountDividing100 : public ::testing::TestWithParam<int> {};

TEST_P(ProgressOfFrameCountDividing100, IsTheSequenceOfEqualShares) {
    constexpr std::int32_t kRows = 7;
    ProgressRecorder recorder;
    ExportSettings settings;
    settings.callback = &ProgressRecorder::record;
    settings.callerData = &recorder;
    ASSERT_TRUE(exportGraphic(animationOfFrames(GetParam(), kRows), settings).succeeded);
    EXPECT_EQ(recorder.percents, equalShares(static_cast<std::uint32_t>(GetParam()), kRows));
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, ProgressOfFrameCountDividing100,
                         ::testing::Values(1, 4, 5, 10, 20, 25, 50, 100),
                         ::testing::PrintToStringParamName());

TEST(Progress, NullCallbackExportsTheWholeFile) {
    const ExportResult result = exportGraphic(stillOfRows(100));
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(blockNames(result.bytes), (std::vector<std::string>{"Image", "Trailer"}));
}

struct CancelCase {
    const char* name;
    std::function<host::HostGraphic()> graphic;
    int rowsWritten;
};

void PrintTo(const CancelCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class Cancellation : public ::testing::TestWithParam<CancelCase> {};

TEST_P(Cancellation, EndsTheRowsAfterTheCurrentOneAndClosesTheImageData) {
    ProgressRecorder recorder;
    recorder.cancel = true;
    ExportSettings settings;
    settings.callback = &ProgressRecorder::record;
    settings.callerData = &recorder;

    const ExportResult result = exportGraphic(GetParam().graphic(), settings);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(recorder.percents.size(), 1u);
    // One image whose data ends with its terminator; no later frame, no
    // trailer.
    const std::vector<std::string> blocks = blockNames(result.bytes);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back(), "Image");
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "Image"), 1);
    EXPECT_EQ(decodableRowsOfFirstImage(result.bytes), GetParam().rowsWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, Cancellation,
    ::testing::Values(CancelCase{"Still100Rows", [] { return stillOfRows(100); }, 4},
                      // 33 * 4 / 40 is the first value of 3 or more.
                      CancelCase{"FirstOfThreeFrames", [] { return animationOfFrames(3, 40); }, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// With more frames than percent, the callback is still reached within the
// first few frames, so the host can cancel a long animation early.
TEST(Cancellation, OfALongAnimationStopsAfterTheFrameThatReachedTheCallback) {
    ProgressRecorder recorder;
    recorder.cancel = true;
    ExportSettings settings;
    settings.callback = &ProgressRecorder::record;
    settings.callerData = &recorder;

    const ExportResult result = exportGraphic(animationOfFrames(150, 1), settings);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(recorder.percents, (std::vector<std::uint32_t>{3}));
    // Frame 5 starts at 100 * 5 / 150 = 3 %: frames 0 to 5 are written.
    const std::vector<std::string> blocks = blockNames(result.bytes);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "Image"), 6);
    EXPECT_EQ(blocks.back(), "Image");
}

}  // namespace
