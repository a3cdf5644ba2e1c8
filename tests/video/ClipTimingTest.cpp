// The times users type and the timeline a clip's frames are placed on.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "TimeText.hpp"
#include "VideoTimeline.hpp"

namespace {

TEST(TimeText, ReadsSecondsAndClockTimes) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Fields weigh 3600, 60 and 1 from the left, so 01:02:03.25 is 3600 + 120 + 3.25 = 3723.25. A
    // field after a colon must stay below 60, and a decimal point needs digits on both sides.
    const std::vector<Case> cases = {
        {"0", 0.0},
        {"2.5", 2.5},
        {"90", 90.0},
        {"1:30", 90.0},
        {"01:02:03.25", 3723.25},
        {"0:00.040", 0.04},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1::2", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"2.", std::nullopt},
        {".5", std::nullopt},
        {"1e3", std::nullopt},
        {"1:30s", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> seconds = cli::parseTimeText(c.text);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.text;
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.text;
        }
    }
}

// The delays of frames at the given times, as the timeline places them,
// the last shown until `end`.
std::vector<int> delaysOf(cli::VideoTimeline timeline, const std::vector<double>& times,
                          double end) {
    std::vector<int> delays;
    for (double time : times) {
        const cli::VideoTimeline::Step step = timeline.place(time);
        if (step.placement == cli::VideoTimeline::Placement::After) break;
        // A frame's delay is known only once its successor is placed, so delays run one frame
        // behind and finish() supplies the last.
        if (step.previousDelay) delays.push_back(*step.previousDelay);
    }
    const cli::VideoTimeline::Ending ending = timeline.finish(end);
    // The last frame is dropped here, so the ending's delay takes the place of the one already
    // stored for the frame before it.
    if (ending.dropsLast) delays.pop_back();
    delays.push_back(ending.delay);
    return delays;
}

std::vector<double> evenTimes(int count, double rate) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(i / rate);
    return times;
}

TEST(VideoTimeline, DelaysAddUpToTheClipsLength) {
    struct Case {
        const char* name;
        std::vector<double> times;
        double end;
        std::optional<animation::FrameRate> rate;
        std::vector<int> delays;
    };
    // Start times are rounded, not delays, so errors don't pile up: at 30 fps the starts 0, 3.33,
    // 6.67, 10, 13.33, 16.67 and the end 20 become 0, 3, 7, 10, 13, 17, 20, whose gaps are 3, 4,
    // 3, 3, 4, 3. At 25 fps a tick is 4 hundredths, so 10 fps frames at 0, 10 and 20 start at 0,
    // 12 and 20, and the end at 30 moves to 32.
    const std::vector<Case> cases = {
        {"25 fps as it is", evenTimes(5, 25), 0.2, std::nullopt, {4, 4, 4, 4, 4}},
        {"30 fps rounded on one timeline", evenTimes(6, 30), 0.2, std::nullopt, {3, 4, 3, 3, 4, 3}},
        {"25 fps at 10", evenTimes(10, 25), 0.4, animation::FrameRate{10, 1}, {10, 10, 10, 10}},
        {"10 fps at 25: frames held",
         evenTimes(3, 10),
         0.3,
         animation::FrameRate{25, 1},
         {12, 8, 12}},
        {"frames a hundredth apart replace one another",
         {0.0, 0.005, 0.01, 0.05},
         0.1,
         std::nullopt,
         {5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(delaysOf(cli::VideoTimeline(0.0, std::nullopt, c.rate), c.times, c.end), c.delays)
            << c.name;
    }
}

TEST(VideoTimeline, KeepsThePartAskedFor) {
    cli::VideoTimeline timeline(0.4, 0.8, std::nullopt);
    std::vector<cli::VideoTimeline::Placement> placements;
    for (double time : evenTimes(25, 25)) placements.push_back(timeline.place(time).placement);
    using P = cli::VideoTimeline::Placement;
    // The start is included and the end is not: frame 10 falls at 10 / 25 = 0.4 and is kept, frame
    // 20 at 0.8 is already after.
    const std::vector<P> expected = {P::Before, P::Before, P::Before, P::Before, P::Before,
                                     P::Before, P::Before, P::Before, P::Before, P::Before,
                                     P::Kept,   P::Kept,   P::Kept,   P::Kept,   P::Kept,
                                     P::Kept,   P::Kept,   P::Kept,   P::Kept,   P::Kept,
                                     P::After,  P::After,  P::After,  P::After,  P::After};
    EXPECT_EQ(placements, expected);
    // The last kept frame starts at 0.76 and lasts to the part's end at 0.8, 4 hundredths,
    // although the clip runs to 2.0.
    EXPECT_EQ(timeline.finish(2.0).delay, 4);
}

}  // namespace
