// The frame the export's progress names at each percentage the filter
// reports: the last one started, where the filter starts frame k of n at
// 100 * k / n percent, truncated.
#include <gtest/gtest.h>

#include "ProgressBar.hpp"

namespace {

class FrameAtPercent : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FrameAtPercent, IsTheLastFrameStartedByThen) {
    const std::size_t frames = GetParam();
    for (std::uint32_t percent = 0; percent <= 100; ++percent) {
        std::size_t started = 0;
        while (started < frames && 100 * started / frames <= percent) ++started;
        EXPECT_EQ(cli::frameAtPercent(percent, frames), started) << percent << "% of " << frames;
    }
}

// Seven frames start where rounding either way would name the frame before
// or after; past a hundred frames several start within one percent.
INSTANTIATE_TEST_SUITE_P(FrameCounts, FrameAtPercent, ::testing::Values(1, 2, 3, 7, 100, 301));

}  // namespace
