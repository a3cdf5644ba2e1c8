#include "VideoTimeline.hpp"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

constexpr double kHundredthsPerSecond = 100.0;
// Browsers play shorter delays at 10 hundredths.
constexpr std::int64_t kShortestPlayedDelay = 2;
// Timestamps come as fractions of a second in the stream's time base: this
// much below a boundary is still on it.
constexpr double kTimeTolerance = 1e-6;

}  // namespace

VideoTimeline::VideoTimeline(double start, std::optional<double> end,
                             std::optional<animation::FrameRate> rate)
    : start_(start), end_(end), rate_(rate) {}

namespace {

double slotsPerSecond(const std::optional<animation::FrameRate>& rate) {
    return rate ? static_cast<double>(rate->numerator) / static_cast<double>(rate->denominator)
                : kHundredthsPerSecond;
}

}  // namespace

// A frame's own time, rounded to the hundredth; or the first slot whose
// start finds it on screen.
std::int64_t VideoTimeline::slotAt(double time) const {
    const double slots = (time - *origin_) * slotsPerSecond(rate_);
    if (!rate_) return std::llround(slots);
    return static_cast<std::int64_t>(std::ceil(slots - kTimeTolerance));
}

// The slot nearest to where the last frame ends.
std::int64_t VideoTimeline::endSlotAt(double time) const {
    return std::llround((time - *origin_) * slotsPerSecond(rate_));
}

std::int64_t VideoTimeline::hundredthsAt(std::int64_t slot) const {
    if (!rate_) return slot;
    // The time slot `slot` is due, rounded up, as the delays of --fps.
    const auto numerator = static_cast<std::int64_t>(rate_->numerator);
    const std::int64_t scaled = slot * static_cast<std::int64_t>(kHundredthsPerSecond) *
                                static_cast<std::int64_t>(rate_->denominator);
    return (scaled + numerator - 1) / numerator;
}

std::int64_t VideoTimeline::slotsApart() const {
    return rate_ ? 1 : kShortestPlayedDelay;
}

VideoTimeline::Step VideoTimeline::place(double time) {
    if (time < start_ - kTimeTolerance) return {Placement::Before, std::nullopt};
    if (end_ && time >= *end_ - kTimeTolerance) return {Placement::After, std::nullopt};
    if (!origin_) {
        origin_ = time;
        lastSlot_ = 0;
        return {Placement::Kept, std::nullopt};
    }
    const std::int64_t slot = slotAt(time);
    if (slot - lastSlot_ < slotsApart()) return {Placement::Replaces, std::nullopt};
    const auto delay = static_cast<std::int32_t>(hundredthsAt(slot) - hundredthsAt(lastSlot_));
    previousSlot_ = lastSlot_;
    lastSlot_ = slot;
    return {Placement::Kept, delay};
}

VideoTimeline::Ending VideoTimeline::finish(double endTime) const {
    const double shownUntil = end_ ? std::min(endTime, *end_) : endTime;
    const std::int64_t endSlot = endSlotAt(shownUntil);
    if (rate_ && previousSlot_ && endSlot <= lastSlot_) {
        const std::int64_t slot = std::max(endSlot, *previousSlot_ + slotsApart());
        return {true, static_cast<std::int32_t>(hundredthsAt(slot) - hundredthsAt(*previousSlot_))};
    }
    const std::int64_t slot = std::max(endSlot, lastSlot_ + slotsApart());
    return {false, static_cast<std::int32_t>(hundredthsAt(slot) - hundredthsAt(lastSlot_))};
}

}  // namespace cli
