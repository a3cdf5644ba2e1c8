#include "DecodingTicker.hpp"

#include <algorithm>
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

void append(std::string& detail, const std::string& part) {
    if (part.empty()) return;
    if (!detail.empty()) detail += ", ";
    detail += part;
}

}  // namespace

DecodingTicker::DecodingTicker(StagedProgress& stages, DecodingShare share, std::string label,
                               std::string detail, const FramesDecoded* framesDecoded)
    : stages_(stages),
      share_(share),
      label_(std::move(label)),
      detail_(std::move(detail)),
      framesDecoded_(framesDecoded),
      start_(std::chrono::steady_clock::now()) {
    show("");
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
        show(secondsSince(start_));
    }
}

void DecodingTicker::show(const std::string& elapsed) {
    double done = 0.0;
    std::string detail = detail_;
    if (framesDecoded_ != nullptr) {
        const std::size_t decoded = framesDecoded_->decoded;
        const std::size_t expected = framesDecoded_->expected;
        if (decoded > 0) {
            // An estimate from the clip's duration may fall short of the
            // frames it holds.
            append(detail,
                   "frame " + std::to_string(decoded) +
                       (expected > 0 ? "/" + std::to_string(std::max(decoded, expected)) : ""));
        }
        if (expected > 0) {
            done = std::min(1.0, static_cast<double>(decoded) / static_cast<double>(expected));
        }
    }
    append(detail, elapsed);
    stages_.show(share_.from + (share_.to - share_.from) * done, label_, detail);
}

}  // namespace cli
