// --fps: decimal frame rates become exact fractions, and the delays in
// hundredths add up to the exact time of every frame, rounded up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameRate.hpp"

namespace {

// A rate as text and the delays expected from frame 0 on, in hundredths of a second.
struct DelayCase {
    const char* rate;
    std::vector<std::int32_t> delays;
};

class FrameDelays : public ::testing::TestWithParam<DelayCase> {};

TEST_P(FrameDelays, TrackTheRate) {
    const std::optional<animation::FrameRate> rate = animation::parseFrameRate(GetParam().rate);
    // The rate is optional, so the assertion has to stop the test before the loop dereferences it.
    ASSERT_TRUE(rate);
    std::vector<std::int32_t> delays;
    // The expected list's length sets how many frames are asked for.
    for (std::size_t k = 0; k < GetParam().delays.size(); ++k) {
        delays.push_back(animation::frameDelay(*rate, k));
    }
    EXPECT_EQ(delays, GetParam().delays);
}

// At 15 a second the frames end at 6.67, 13.33 and 20 hundredths, rounded up to 7, 14 and 20, so
// the delays are 7, 7 and 6.
INSTANTIATE_TEST_SUITE_P(
    Rates, FrameDelays,
    ::testing::Values(DelayCase{"15", {7, 7, 6, 7, 7, 6, 7}}, DelayCase{"10", {10, 10, 10, 10}},
                      DelayCase{"30", {4, 3, 3, 4, 3, 3}}, DelayCase{"24", {5, 4, 4, 4, 4, 4, 5}},
                      DelayCase{"12.5", {8, 8, 8, 8}}, DelayCase{"100", {1, 1, 1}},
                      DelayCase{"0.5", {200, 200}},
                      DelayCase{"7", {15, 14, 14, 15, 14, 14, 14, 15}}),
    [](const ::testing::TestParamInfo<DelayCase>& info) {
        std::string name = std::string(info.param.rate) + "Fps";
        // GoogleTest names take no dots, so 12.5 becomes 12_5Fps.
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(FrameDelays, SumToTheExactTimeOverALongAnimation) {
    // 29.97 frames a second: 1,000 frames last 3,336.67 hundredths.
    const std::optional<animation::FrameRate> rate = animation::parseFrameRate("29.97");
    ASSERT_TRUE(rate);
    std::int64_t total = 0;
    for (std::size_t k = 0; k < 1000; ++k) total += animation::frameDelay(*rate, k);
    // Rounding each frame up on its own would give 4 hundredths every time, 4,000 in all.
    EXPECT_EQ(total, 3337);
}

// Pairs sit on both sides of the limits: 100.0 passes and 100.01 fails, six decimals pass and
// seven fail.
TEST(FrameRateText, AcceptsPositiveDecimalsUpToOneHundred) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"15", true},         {"29.97", true}, {"0.5", true},  {"100", true},     {"100.0", true},
        {"0.000001", true},   {"0", false},    {"0.0", false}, {"100.01", false}, {"", false},
        {".5", false},        {"5.", false},   {"-5", false},  {"1e2", false},    {"15fps", false},
        {"0.0000001", false}, {"1000", false}, {" 15", false},
    };
    for (const auto& testCase : cases) {
        // The quotes make the empty text and the leading space visible in a failure message.
        EXPECT_EQ(animation::parseFrameRate(testCase.text).has_value(), testCase.accepted)
            << '"' << testCase.text << '"';
    }
}

}  // namespace
