#include "ParallelTasks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "WorkerPool.hpp"

namespace host {

namespace {

void takeTasks(std::atomic<std::size_t>& next, std::size_t taskCount, std::size_t worker,
               const std::function<void(std::size_t, std::size_t)>& task,
               std::exception_ptr& failure) {
    try {
        for (std::size_t number = next++; number < taskCount; number = next++) task(number, worker);
    } catch (...) {
        failure = std::current_exception();
        next = taskCount;
    }
}

// The number of cores, asked once: the C library reads it from a file on
// every call, which cost more than the work of the many small runs that
// splitting a palette makes.
std::size_t coreCount() {
    static const std::size_t cores = std::thread::hardware_concurrency();
    return cores;
}

}  // namespace

ParallelTasks::ParallelTasks(std::size_t taskCount, std::size_t maxWorkers)
    : taskCount_(taskCount),
      workerCount_(std::max<std::size_t>(1, std::min({taskCount, maxWorkers, coreCount()}))) {}

void ParallelTasks::run(const std::function<void(std::size_t, std::size_t)>& task) const {
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(workerCount_);
    const std::function<void(std::size_t)> help = [&](std::size_t worker) {
        takeTasks(next, taskCount_, worker, task, failures[worker]);
    };
    WorkerPool::Offer offer{help, workerCount_ - 1};
    WorkerPool& pool = WorkerPool::shared();
    pool.post(offer);
    takeTasks(next, taskCount_, 0, task, failures[0]);
    pool.withdraw(offer);
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace host
