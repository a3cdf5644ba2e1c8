#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ParallelTasks.hpp"

namespace host {
namespace {

TEST(ParallelTasksTest, EveryTaskRunsOnceOnAWorkerInRange) {
    struct Case {
        std::size_t tasks;
        std::size_t maxWorkers;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 1}, Case{100, 4}, Case{7, 16}}) {
        const ParallelTasks tasks(c.tasks, c.maxWorkers);
        EXPECT_GE(tasks.workerCount(), 1u);
        EXPECT_LE(tasks.workerCount(), std::max<std::size_t>(1, std::min(c.tasks, c.maxWorkers)));
        std::vector<std::atomic<int>> runs(c.tasks);
        std::atomic<bool> workerInRange{true};
        tasks.run([&](std::size_t task, std::size_t worker) {
            ++runs[task];
            if (worker >= tasks.workerCount()) workerInRange = false;
        });
        for (std::size_t i = 0; i < c.tasks; ++i) EXPECT_EQ(runs[i], 1) << c.tasks << " tasks";
        EXPECT_TRUE(workerInRange);
    }
}

TEST(ParallelTasksTest, ATaskFailureReachesTheCaller) {
    const ParallelTasks tasks(50, 4);
    EXPECT_THROW(tasks.run([](std::size_t task, std::size_t) {
        if (task == 20) throw std::runtime_error("task failed");
    }),
                 std::runtime_error);
}

// Runs overlap: an animation starts them from several threads at once and
// from within the tasks of other runs, all served by one pool of helpers.
// Each run still runs every task once, and no two of its tasks share a
// worker number at the same time, so per-worker state stays private.
TEST(ParallelTasksTest, ConcurrentAndNestedRunsKeepTheirTasksAndWorkersApart) {
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kRounds = 25;
    constexpr std::size_t kOuterTasks = 6;
    constexpr std::size_t kInnerTasks = 40;
    std::atomic<bool> everyTaskOnce{true};
    std::atomic<bool> workersApart{true};
    const auto checkedRun = [&](const ParallelTasks& tasks, std::size_t count,
                                const std::function<void()>& inner) {
        std::vector<std::atomic<int>> runs(count);
        std::vector<std::atomic<bool>> busy(tasks.workerCount());
        tasks.run([&](std::size_t task, std::size_t worker) {
            if (worker >= busy.size() || busy[worker].exchange(true)) workersApart = false;
            ++runs[task];
            inner();
            if (worker < busy.size()) busy[worker] = false;
        });
        for (const std::atomic<int>& count : runs) {
            if (count != 1) everyTaskOnce = false;
        }
    };
    const auto rounds = [&] {
        for (std::size_t round = 0; round < kRounds; ++round) {
            const ParallelTasks outer(kOuterTasks, 3);
            checkedRun(outer, kOuterTasks, [&] {
                const ParallelTasks inner(kInnerTasks, 4);
                checkedRun(inner, kInnerTasks, [] {});
            });
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) threads.emplace_back(rounds);
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(everyTaskOnce);
    EXPECT_TRUE(workersApart);
}

}  // namespace
}  // namespace host
