// Jobs sharing one pixel budget never hold more than it at once, wait for
// each other instead of failing, and stop waiting when asked to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "SharedPixelBudget.hpp"

namespace {

using cli::SharedPixelBudget;

bool never() {
    return false;
}

TEST(SharedPixelBudget, JobsAtOnceNeverHoldMoreThanTheBudget) {
    struct Case {
        std::uint64_t total;
        std::vector<std::uint64_t> jobs;
    };
    // Jobs of mixed sizes, one as large as the whole budget.
    const Case cases[] = {{30, {10, 10, 10, 10, 10, 10, 10, 10}}, {100, {100, 60, 50, 40, 1, 99}}};
    for (const Case& testCase : cases) {
        SharedPixelBudget budget(testCase.total);
        std::atomic<std::uint64_t> held{0};
        std::atomic<std::uint64_t> mostHeld{0};
        std::atomic<std::size_t> granted{0};
        std::vector<std::thread> jobs;
        for (const std::uint64_t pixels : testCase.jobs) {
            jobs.emplace_back([&, pixels] {
                const auto reservation = budget.reserve(pixels, &never);
                if (!reservation) return;
                ++granted;
                const std::uint64_t now = held += pixels;
                std::uint64_t most = mostHeld.load();
                while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
                }
                // Holds its pixels a while so that the others must wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                held -= pixels;
            });
        }
        for (std::thread& job : jobs) job.join();
        EXPECT_EQ(granted.load(), testCase.jobs.size());
        EXPECT_LE(mostHeld.load(), testCase.total);
        EXPECT_EQ(budget.heldPixels(), 0u);
    }
}

TEST(SharedPixelBudget, AJobLargerThanTheWholeBudgetIsRefusedAtOnce) {
    SharedPixelBudget budget(100);
    EXPECT_FALSE(budget.reserve(101, &never));
    EXPECT_EQ(budget.heldPixels(), 0u);
}

TEST(SharedPixelBudget, AWaitingJobStopsWhenAsked) {
    SharedPixelBudget budget(100);
    const auto first = budget.reserve(80, &never);
    ASSERT_TRUE(first);
    std::atomic<bool> stop{false};
    std::thread waiting([&] { EXPECT_FALSE(budget.reserve(30, [&] { return stop.load(); })); });
    stop = true;
    waiting.join();
    EXPECT_EQ(budget.heldPixels(), 80u);
}

TEST(SharedPixelBudget, PixelsAreGivenBackWhenTheReservationEnds) {
    SharedPixelBudget budget(100);
    {
        const auto first = budget.reserve(100, &never);
        ASSERT_TRUE(first);
        EXPECT_EQ(budget.heldPixels(), 100u);
    }
    EXPECT_TRUE(budget.reserve(100, &never));
}

}  // namespace
