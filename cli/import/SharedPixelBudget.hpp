#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace cli {

// One pixel budget shared by jobs that run at once: together they never
// hold more than the budget, a job waits until its pixels fit beside the
// others', and a job larger than the whole budget is refused. Each job
// reserves once, so no job waits while holding pixels another one needs.
class SharedPixelBudget {
public:
    // Pixels held by one job, given back when it ends.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        bool holds() const { return budget_ != nullptr; }

    private:
        friend class SharedPixelBudget;
        Reservation(SharedPixelBudget* budget, std::uint64_t pixels)
            : budget_(budget), pixels_(pixels) {}
        void release();

        SharedPixelBudget* budget_ = nullptr;
        std::uint64_t pixels_ = 0;
    };

    explicit SharedPixelBudget(std::uint64_t totalPixels);

    // Waits until `pixels` fit. Nothing when they exceed the whole budget or
    // `stopWaiting` turned true while waiting (it is polled, so that a
    // signal can end the wait).
    std::optional<Reservation> reserve(std::uint64_t pixels,
                                       const std::function<bool()>& stopWaiting);

    std::uint64_t heldPixels() const;

private:
    void giveBack(std::uint64_t pixels);

    const std::uint64_t totalPixels_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t heldPixels_ = 0;
};

}  // namespace cli
