#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace cli {

// A single-line progress bar on stderr, drawn only when stderr is a terminal
// and the user did not ask for quiet. Once a stage (one label) has run for a
// while, the bar adds an estimate of the time it has left. Safe to call from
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
    // The stage being shown: its label, and when and at what percentage it
    // was first shown.
    std::string stage_;
    std::chrono::steady_clock::time_point stageStart_;
    std::uint32_t stageStartPercent_ = 0;
};

// The progress callback of one export: draws the bar (when there is one)
// and tells the filter to cancel once a signal asked for it.
class ExportProgress {
public:
    ExportProgress(ProgressBar* bar, std::string label, std::size_t frameCount);

    static bool callback(void* exportProgress, std::uint32_t percent);

private:
    ProgressBar* bar_;
    std::string label_;
    std::size_t frameCount_;
};

}  // namespace cli
