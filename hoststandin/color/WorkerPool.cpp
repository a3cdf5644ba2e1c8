#include "WorkerPool.hpp"

#include <algorithm>
#include <system_error>

namespace host {

namespace {

// Far more than any run wants: only runs nested in many others could reach
// it, and those then do the rest of their work themselves.
constexpr std::size_t kMaxThreads = 256;

}  // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    offered_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::post(Offer& offer) {
    // Helpers change the offer as soon as it is made.
    const std::size_t wanted = offer.wanted;
    if (wanted == 0) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        offers_.push_back(&offer);
        wanted_ += wanted;
        while (idle_ < wanted_ && threads_.size() < kMaxThreads) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;
            }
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
        if (stopping_) return;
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
