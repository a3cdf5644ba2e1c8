#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "FramesDecoded.hpp"
#include "StagedProgress.hpp"

namespace cli {

// The share of the decoding stage one input takes: from `from` to `to`
// (fractions of the stage).
struct DecodingShare {
    double from = 0.0;
    double to = 1.0;
};

// Keeps the progress bar moving while one input is decoded: most importers
// report nothing until they are done, so the bar shows the time spent so
// far, redrawn a few times a second, for as long as the ticker lives. An
// importer that counts its frames (a clip) moves the bar through the
// input's share and shows "frame i/N" (the count it expects) or "frame i".
class DecodingTicker {
public:
    DecodingTicker(StagedProgress& stages, DecodingShare share, std::string label,
                   std::string detail, const FramesDecoded* framesDecoded);
    DecodingTicker(const DecodingTicker&) = delete;
    DecodingTicker& operator=(const DecodingTicker&) = delete;
    ~DecodingTicker();

private:
    void tick();
    void show(const std::string& elapsed);

    StagedProgress& stages_;
    const DecodingShare share_;
    const std::string label_;
    const std::string detail_;
    const FramesDecoded* const framesDecoded_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace cli
