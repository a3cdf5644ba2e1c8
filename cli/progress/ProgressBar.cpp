#include "ProgressBar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Cancellation.hpp"
#include "PrintableText.hpp"
#include "TimeLeft.hpp"

namespace cli {

namespace {

constexpr std::size_t kDefaultColumns = 80;
constexpr std::size_t kBarCells = 30;
constexpr std::uint32_t kFullPercent = 100;
constexpr const char* kClearLine = "\r\033[K";

std::size_t terminalColumns() {
    winsize window{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0) {
        return window.ws_col;
    }
    return kDefaultColumns;
}

}  // namespace

ProgressBar::ProgressBar(bool quiet) : visible_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::show(std::uint32_t percent, const std::string& label, const std::string& detail) {
    if (!visible_) return;
    percent = std::min(percent, kFullPercent);
    const std::size_t filled = kBarCells * percent / kFullPercent;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') +
                       "] " + std::to_string(percent) + "%  " + printableText(label);
    if (!detail.empty()) line += "  " + detail;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (label != stage_) {
        stage_ = label;
        stageStart_ = now;
        stageStartPercent_ = percent;
    }
    const std::chrono::duration<double> elapsed = now - stageStart_;
    const std::string left = timeLeftText(elapsed.count(), stageStartPercent_, percent);
    if (!left.empty()) line += (detail.empty() ? "  " : ", ") + left;
    line.resize(std::min(line.size(), terminalColumns() - 1));
    std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!drawn_) return;
    std::fprintf(stderr, "%s", kClearLine);
    std::fflush(stderr);
    drawn_ = false;
}

ExportProgress::ExportProgress(ProgressBar* bar, std::string label, std::size_t frameCount)
    : bar_(bar), label_(std::move(label)), frameCount_(frameCount) {}

bool ExportProgress::callback(void* exportProgress, std::uint32_t percent) {
    const auto* progress = static_cast<const ExportProgress*>(exportProgress);
    if (progress->bar_ != nullptr) {
        std::string detail;
        if (progress->frameCount_ > 1) {
            // The filter runs frame k of n from 100 * k / n percent, truncated:
            // the last frame starting at or below the percentage is shown.
            const std::uint64_t frames = progress->frameCount_;
            const std::uint64_t lastStarted =
                ((std::uint64_t{percent} + 1) * frames - 1) / kFullPercent;
            const std::uint64_t frame = std::min<std::uint64_t>(lastStarted + 1, frames);
            detail = "frame " + std::to_string(frame) + "/" + std::to_string(progress->frameCount_);
        }
        progress->bar_->show(percent, progress->label_, detail);
    }
    return cancellationRequested();
}

}  // namespace cli
