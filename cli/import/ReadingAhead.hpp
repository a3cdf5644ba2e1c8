#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace cli {

// Produces items 0, 1, 2, ... of a sequence on a thread of its own, one
// ahead of the thread that takes them in order, so that reading the next
// frame (decoding it, or inflating it from a temporary file) overlaps with
// the work on this one. At most one item waits, so memory stays that of one
// item more. What the producer throws is thrown again by take() for that
// item, and nothing is produced after it. Destroying it waits for the item
// being produced. Without a thread, take() produces the item itself.
template <typename Item>
class ReadingAhead {
public:
    ReadingAhead(std::size_t count, std::function<Item(std::size_t)> produce)
        : count_(count), produce_(std::move(produce)) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // Taken in turn by take().
        }
    }
    ReadingAhead(const ReadingAhead&) = delete;
    ReadingAhead& operator=(const ReadingAhead&) = delete;
    ~ReadingAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    // The next item; asked at most `count` times.
    Item take() {
        if (!worker_.joinable()) return produce_(taken_++);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_.has_value() || failure_; });
        if (!ready_) std::rethrow_exception(failure_);
        Item item = std::move(*ready_);
        ready_.reset();
        lock.unlock();
        changed_.notify_all();
        return item;
    }

private:
    void work() {
        for (std::size_t index = 0; index < count_; ++index) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || !ready_.has_value(); });
                if (stopping_) return;
            }
            std::optional<Item> item;
            std::exception_ptr failure;
            try {
                item = produce_(index);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ready_ = std::move(item);
                failure_ = failure;
            }
            changed_.notify_all();
            if (failure) return;
        }
    }

    const std::size_t count_;
    const std::function<Item(std::size_t)> produce_;
    std::size_t taken_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Item> ready_;
    std::exception_ptr failure_;
    bool stopping_ = false;
    // Last, so that it is started after every other member is ready and
    // joined before any goes.
    std::thread worker_;
};

}  // namespace cli
