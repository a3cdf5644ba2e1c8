#pragma once

#include <cstddef>
#include <functional>

namespace host {

// The most threads one colour conversion uses: on 9-megapixel photographs
// k-means and the dithering (about 20 bands of rows) still gain up to eight;
// more gain little, cost memory (a histogram each) and hosts may run several
// conversions at once.
constexpr std::size_t kConversionWorkers = 8;

// Numbered tasks run on the calling thread and a few helper threads kept in
// the process's WorkerPool, each thread taking the next task not yet
// started. Every thread is a worker
// with its own number below workerCount(), so tasks can keep per-worker
// state; what a task computes must not depend on which worker runs it,
// which keeps results the same for any number of threads.
class ParallelTasks {
public:
    // At most maxWorkers workers, no more than there are tasks or cores.
    ParallelTasks(std::size_t taskCount, std::size_t maxWorkers);

    std::size_t workerCount() const { return workerCount_; }

    // Runs task(taskNumber, workerNumber) for every task and returns when
    // all are done. If a task throws, the tasks not yet started are
    // skipped and the first exception is rethrown here. A helper thread
    // that cannot be started leaves its share to the others.
    void run(const std::function<void(std::size_t, std::size_t)>& task) const;

private:
    std::size_t taskCount_;
    std::size_t workerCount_;
};

}  // namespace host
