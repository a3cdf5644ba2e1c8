#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "CanvasPatch.hpp"

namespace animation {

// A screen to show and for how long: its pixels inside the area where it may
// differ from the screen before (the whole screen for the first).
struct ShownScreen {
    CanvasPatch changes;
    std::int32_t delay = 0;
};

// Hands screens from the thread that maps frames to the thread that cuts
// them into frames for the filter. Holding at most a few at a time keeps
// memory bounded by a few frames' changes, whatever the frame count.
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

    // Waits while the queue is full; false once the reading side gave up.
    bool push(ShownScreen screen);
    // Waits until the given number of screens would fit; false once the
    // reading side gave up.
    bool waitForRoom(std::size_t screens);
    // Waits while the queue is empty; nothing once it is closed and empty.
    std::optional<ShownScreen> pop();
    // No more screens will come.
    void close();
    // The reading side stops; pushes fail from now on.
    void abandon();

private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ShownScreen> screens_;
    bool closed_ = false;
    bool abandoned_ = false;
};

}  // namespace animation
