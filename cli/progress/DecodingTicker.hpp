#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ProgressBar.hpp"

namespace cli {

// Keeps the progress bar moving while one input is decoded: the importers
// report nothing until they are done, so the bar shows the time spent so
// far, redrawn a few times a second, for as long as the ticker lives.
class DecodingTicker {
public:
    DecodingTicker(ProgressBar& bar, std::uint32_t percent, std::string label, std::string detail);
    DecodingTicker(const DecodingTicker&) = delete;
    DecodingTicker& operator=(const DecodingTicker&) = delete;
    ~DecodingTicker();

private:
    void tick();

    ProgressBar& bar_;
    const std::uint32_t percent_;
    const std::string label_;
    const std::string detail_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace cli
