#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ParallelTasks.hpp"
#include "ThreadSanitizer.hpp"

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

// A process that forks after the pool has threads (a host that forks
// without exec, or a test that sets a limit in a child) keeps none of them in
// the child; runs there, nested ones too, must not wait for them.
TEST(ParallelTasksTest, RunsInAChildMadeByForkAfterThePoolHasThreads) {
#ifdef GIFEXPORT_TEST_UNDER_TSAN
    GTEST_SKIP() << "ThreadSanitizer does not start threads after a multi-threaded fork";
#else
    constexpr int kRounds = 200;
    constexpr std::size_t kTasks = 64;
    const ParallelTasks outer(kTasks, 8);
    const ParallelTasks inner(4, 4);
    std::atomic<std::size_t> runs{0};
    const auto nestedRounds = [&] {
        for (int round = 0; round < kRounds; ++round) {
            outer.run([&](std::size_t, std::size_t) {
                inner.run([](std::size_t, std::size_t) {});
                ++runs;
            });
        }
    };
    nestedRounds();
    ASSERT_EQ(runs, kRounds * kTasks);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends the child if a run waits for threads that are not there; long
        // enough for a loaded machine, where the rounds can take many times
        // their usual fraction of a second.
        ::alarm(120);
        runs = 0;
        nestedRounds();
        ::_exit(runs == kRounds * kTasks ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace host
