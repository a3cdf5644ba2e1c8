#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

}  // namespace
}  // namespace host
