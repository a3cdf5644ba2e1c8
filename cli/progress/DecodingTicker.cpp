#include "DecodingTicker.hpp"

#include <cstdio>

namespace cli {

namespace {

constexpr std::chrono::milliseconds kTickInterval{200};
constexpr std::size_t kSecondsTextSize = 32;

std::string secondsSince(std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    char text[kSecondsTextSize];
    std::snprintf(text, sizeof text, "%.1f s", elapsed.count());
    return text;
}

}  // namespace

DecodingTicker::DecodingTicker(ProgressBar& bar, std::uint32_t percent, std::string label,
                               std::string detail)
    : bar_(bar),
      percent_(percent),
      label_(std::move(label)),
      detail_(std::move(detail)),
      start_(std::chrono::steady_clock::now()) {
    bar_.show(percent_, label_, detail_);
    thread_ = std::thread([this] { tick(); });
}

DecodingTicker::~DecodingTicker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_one();
    thread_.join();
}

void DecodingTicker::tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_.wait_for(lock, kTickInterval, [this] { return stopping_; })) {
        const std::string elapsed = secondsSince(start_);
        bar_.show(percent_, label_, detail_.empty() ? elapsed : detail_ + ", " + elapsed);
    }
}

}  // namespace cli
