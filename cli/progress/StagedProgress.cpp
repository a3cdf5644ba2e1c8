#include "StagedProgress.hpp"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// Where each stage ends on the bar. Measured on clips and frame sequences
// of 640x360 to 1280x720: decoding takes 13 to 23 % of the time, the
// optimisation 60 to 85 %, the writing 9 to 14 %.
constexpr std::uint32_t kDecodingEnd = 20;
constexpr std::uint32_t kOptimisingEnd = 88;
constexpr std::uint32_t kFullPercent = 100;

std::uint32_t endOf(StagedProgress::Stage stage) {
    switch (stage) {
        case StagedProgress::Stage::Decoding:
            return kDecodingEnd;
        case StagedProgress::Stage::Optimising:
            return kOptimisingEnd;
        case StagedProgress::Stage::Writing:
            break;
    }
    return kFullPercent;
}

}  // namespace

StagedProgress::StagedProgress(ProgressBar& bar) : bar_(bar), to_(endOf(Stage::Decoding)) {}

void StagedProgress::enter(Stage stage) {
    const std::lock_guard<std::mutex> lock(mutex_);
    from_ = shown_;
    to_ = std::max(shown_, endOf(stage));
}

void StagedProgress::show(double done, const std::string& label, const std::string& detail) {
    // Drawn under the lock, so that a later percentage is never drawn over
    // by an earlier one.
    const std::lock_guard<std::mutex> lock(mutex_);
    const double span = to_ - from_;
    shown_ = std::max(
        shown_, from_ + static_cast<std::uint32_t>(std::floor(span * std::clamp(done, 0.0, 1.0))));
    bar_.show(shown_, label, detail);
}

}  // namespace cli
