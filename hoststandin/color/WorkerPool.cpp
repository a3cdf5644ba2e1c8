#include "WorkerPool.hpp"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

namespace host {

namespace {

// Far more than any run wants: only runs nested in many others could reach
// it, and those then do the rest of their work themselves.
constexpr std::size_t kMaxThreads = 256;

}  // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    // Holding the mutex across fork() leaves the pool's state whole in the child.
    static const int forkHandlers = ::pthread_atfork(
        +[] { shared().mutex_.lock(); }, +[] { shared().mutex_.unlock(); },
        +[] { shared().startAfresh(); });
    static_cast<void>(forkHandlers);
    return pool;
}

WorkerPool::~WorkerPool() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    offered_.notify_all();
    finished_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::startAfresh() {
    // Waiters that will never wake make destroying these block, so they are
    // made anew in place instead.
    new (&mutex_) std::mutex;
    new (&offered_) std::condition_variable;
    new (&finished_) std::condition_variable;
    offers_.clear();
    threads_ = 0;
    idle_ = 0;
    wanted_ = 0;
}

void WorkerPool::post(Offer& offer) {
    // Helpers change the offer as soon as it is made.
    const std::size_t wanted = offer.wanted;
    if (wanted == 0) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        offers_.push_back(&offer);
        wanted_ += wanted;
        while (idle_ < wanted_ && threads_ < kMaxThreads) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++threads_;
            ++idle_;
        }
    }
    for (std::size_t i = 0; i < wanted; ++i) offered_.notify_one();
}

void WorkerPool::withdraw(Offer& offer) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto waiting = std::find(offers_.begin(), offers_.end(), &offer);
    if (waiting != offers_.end()) {
        offers_.erase(waiting);
        wanted_ -= offer.wanted;
        offer.wanted = 0;
    }
    finished_.wait(lock, [&] { return offer.running == 0; });
}

void WorkerPool::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        offered_.wait(lock, [this] { return stopping_ || !offers_.empty(); });
        if (stopping_) {
            --threads_;
            finished_.notify_all();
            return;
        }
        Offer& offer = *offers_.front();
        const std::size_t number = ++offer.taken;
        if (--offer.wanted == 0) offers_.pop_front();
        --wanted_;
        --idle_;
        ++offer.running;
        lock.unlock();
        offer.work(number);
        lock.lock();
        ++idle_;
        // The offer's owner may go as soon as the last helper is done.
        if (--offer.running == 0) finished_.notify_all();
    }
}

}  // namespace host
