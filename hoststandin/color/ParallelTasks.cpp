#include "ParallelTasks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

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

}  // namespace

ParallelTasks::ParallelTasks(std::size_t taskCount, std::size_t maxWorkers)
    : taskCount_(taskCount),
      workerCount_(std::max<std::size_t>(
          1, std::min({taskCount, maxWorkers, std::size_t{std::thread::hardware_concurrency()}}))) {
}

void ParallelTasks::run(const std::function<void(std::size_t, std::size_t)>& task) const {
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(workerCount_);
    std::vector<std::thread> helpers;
    helpers.reserve(workerCount_ - 1);
    for (std::size_t worker = 1; worker < workerCount_; ++worker) {
        try {
            helpers.emplace_back(takeTasks, std::ref(next), taskCount_, worker, std::cref(task),
                                 std::ref(failures[worker]));
        } catch (const std::system_error&) {
            break;
        }
    }
    takeTasks(next, taskCount_, 0, task, failures[0]);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace host
