#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace cli {

// A single-line progress bar on stderr, drawn only when stderr is a terminal
// and the user did not ask for quiet. Once the work has run for a while,
// the bar adds an estimate of the time it has left; a percentage below the
// one shown before starts new work, and a new estimate. Safe to call from
// several threads.
class ProgressBar {
public:
    explicit ProgressBar(bool quiet);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar();

    void show(std::uint32_t percent, const std::string& label, const std::string& detail);
    void clear();

private:
    bool visible_;
    bool drawn_ = false;
    std::mutex mutex_;
    // The work being shown: when and at what percentage it was first shown,
    // and the percentage shown last. Clearing the bar for a note does not
    // start new work.
    bool workStarted_ = false;
    std::chrono::steady_clock::time_point workStart_;
    std::uint32_t workStartPercent_ = 0;
    std::uint32_t lastPercent_ = 0;
};

class StagedProgress;

// The frame the filter works on at a percentage of its export, 1 to
// frameCount: it starts frame k of n at 100 * k / n percent, truncated, so
// this is the last frame started at or below the percentage.
std::size_t frameAtPercent(std::uint32_t percent, std::size_t frameCount);

// The progress callback of one export: draws the writing stage on the bar
// (when there is one) and tells the filter to cancel once a signal asked
// for it.
class ExportProgress {
public:
    ExportProgress(StagedProgress* stages, std::string label, std::size_t frameCount);

    static bool callback(void* exportProgress, std::uint32_t percent);

private:
    StagedProgress* stages_;
    std::string label_;
    std::size_t frameCount_;
};

}  // namespace cli
