#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace host {

// Threads kept for ParallelTasks, so that a run does not start and end
// threads of its own: an animation makes several small runs for every frame.
// A run offers work to helpers; idle pool threads take it, and new ones are
// started when too few are idle, so runs that overlap (also runs started
// from within a task) get as many helpers as they would with threads of
// their own. Nobody waits for a helper that has not taken the work yet.
//
// The threads are detached and counted rather than joined: a child made by
// fork() has none of them, and the shared pool starts afresh there instead
// of handing work to threads that do not exist.
class WorkerPool {
public:
    // Work for up to `wanted` helpers: each that takes it calls work(number)
    // once, with the numbers 1, 2, ... in the order they take it.
    struct Offer {
        const std::function<void(std::size_t)>& work;
        std::size_t wanted;
        std::size_t taken = 0;
        std::size_t running = 0;
    };

    // The pool of the whole process.
    static WorkerPool& shared();

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Makes the offer and returns at once. A thread that cannot be started
    // leaves its share to the caller.
    void post(Offer& offer);
    // Takes back what no helper took and waits for the helpers still at work.
    void withdraw(Offer& offer);

private:
    void serve();
    // In a child made by fork(): no thread of the pool exists, and its mutex
    // and condition variables still count the parent's.
    void startAfresh();

    std::mutex mutex_;
    std::condition_variable offered_;
    std::condition_variable finished_;
    std::deque<Offer*> offers_;
    // Threads started and not yet ended.
    std::size_t threads_ = 0;
    // Threads not at work, and helpers wanted by the offers not yet taken.
    std::size_t idle_ = 0;
    std::size_t wanted_ = 0;
    bool stopping_ = false;
};

}  // namespace host
