/*
 * Keeps one count of held pixels under a mutex. reserve() raises the count once the request fits,
 * and the Reservation it hands out lowers it by the same amount through giveBack() when destroyed
 * or overwritten. Reservations keep a plain pointer to the budget, so it must outlive them.
 */
#include "SharedPixelBudget.hpp"

#include <chrono>
#include <utility>

namespace cli {

namespace {

// How often a waiting job looks whether it should stop waiting.
constexpr std::chrono::milliseconds kStopPollInterval{50};

}  // namespace

SharedPixelBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), pixels_(std::exchange(other.pixels_, 0)) {}

SharedPixelBudget::Reservation& SharedPixelBudget::Reservation::operator=(
    Reservation&& other) noexcept {
    if (this != &other) {
        // Pixels held so far go back first; overwriting the pointer alone would leave them counted
        // for good.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        pixels_ = std::exchange(other.pixels_, 0);
    }
    return *this;
}

SharedPixelBudget::Reservation::~Reservation() {
    release();
}

void SharedPixelBudget::Reservation::release() {
    if (budget_ != nullptr) budget_->giveBack(pixels_);
    budget_ = nullptr;
    pixels_ = 0;
}

SharedPixelBudget::SharedPixelBudget(std::uint64_t totalPixels) : totalPixels_(totalPixels) {}

std::optional<SharedPixelBudget::Reservation> SharedPixelBudget::reserve(
    std::uint64_t pixels, const std::function<bool()>& stopWaiting) {
    if (pixels > totalPixels_) return std::nullopt;
    std::unique_lock<std::mutex> lock(mutex_);
    while (heldPixels_ + pixels > totalPixels_) {
        // Called with the mutex locked, so the callback must not use this budget itself.
        if (stopWaiting()) return std::nullopt;
        released_.wait_for(lock, kStopPollInterval);
    }
    heldPixels_ += pixels;
    return Reservation(this, pixels);
}

std::uint64_t SharedPixelBudget::heldPixels() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return heldPixels_;
}

void SharedPixelBudget::giveBack(std::uint64_t pixels) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        heldPixels_ -= pixels;
    }
    // Wakes all waiters, as their sizes differ: with 50 free, one wanting 70 sleeps on while one
    // wanting 50 proceeds.
    released_.notify_all();
}

}  // namespace cli
