/*
 * Passes screens between threads in first-in, first-out order under one mutex. A single condition
 * variable serves both the pushing and the popping side, so each change wakes all waiters to
 * recheck their own condition.
 */
#include "FrameQueue.hpp"

#include <utility>

namespace animation {

bool FrameQueue::push(ShownScreen screen) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return abandoned_ || screens_.size() < capacity_; });
    if (abandoned_) return false;
    screens_.push_back(std::move(screen));
    changed_.notify_all();
    return true;
}

bool FrameQueue::waitForRoom(std::size_t screens) {
    std::unique_lock<std::mutex> lock(mutex_);
    // This reserves nothing, so another push may still take the room. A count above capacity_
    // never fits and waits until abandon().
    changed_.wait(lock, [&] { return abandoned_ || screens_.size() + screens <= capacity_; });
    return !abandoned_;
}

std::optional<ShownScreen> FrameQueue::pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !screens_.empty(); });
    // Screens queued before close() are still handed out first.
    if (screens_.empty()) return std::nullopt;
    ShownScreen screen = std::move(screens_.front());
    screens_.pop_front();
    changed_.notify_all();
    return screen;
}

void FrameQueue::close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void FrameQueue::abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    screens_.clear();
    changed_.notify_all();
}

}  // namespace animation
