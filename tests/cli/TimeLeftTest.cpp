// The progress bar's estimate of the time a stage has left.
#include <gtest/gtest.h>

#include "TimeLeft.hpp"

namespace {

// Both percentages are positions on the whole bar, so the stage itself has covered percent minus
// startPercent. An empty expected text means that no estimate is shown.
struct TimeLeftCase {
    const char* name;
    double elapsedSeconds;
    std::uint32_t startPercent;
    std::uint32_t percent;
    const char* expected;
};

class TimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, IsEstimatedFromTheRateSoFar) {
    const TimeLeftCase& c = GetParam();
    EXPECT_EQ(cli::timeLeftText(c.elapsedSeconds, c.startPercent, c.percent), c.expected);
}

// Twenty percent in 2 s leaves 80 percent, so 8 s. Seventy percent in 3 s leaves about 1.3 s,
// shown as 2. From 20 to 60 in 4 s leaves another 40 points, so 4 s; counting from zero would give
// 3.
INSTANTIATE_TEST_SUITE_P(Cases, TimeLeft,
                         ::testing::Values(TimeLeftCase{"TooYoung", 0.5, 0, 50, ""},
                                           TimeLeftCase{"NoProgressYet", 5, 10, 10, ""},
                                           TimeLeftCase{"Done", 5, 0, 100, ""},
                                           TimeLeftCase{"Seconds", 2, 0, 20, "about 8 s left"},
                                           TimeLeftCase{"RoundedUp", 3, 0, 70, "about 2 s left"},
                                           TimeLeftCase{"FromWhereTheStageStarted", 4, 20, 60,
                                                        "about 4 s left"},
                                           TimeLeftCase{"Minutes", 60, 0, 25, "about 3 min left"}),
                         [](const ::testing::TestParamInfo<TimeLeftCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
