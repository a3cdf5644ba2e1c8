#include "ProgressBar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Cancellation.hpp"
#include "PrintableText.hpp"
#include "StagedProgress.hpp"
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
    if (!workStarted_ || percent < lastPercent_) {
        workStarted_ = true;
        workStart_ = now;
        workStartPercent_ = percent;
    }
    lastPercent_ = percent;
    const std::chrono::duration<double> elapsed = now - workStart_;
    const std::string left = timeLeftText(elapsed.count(), workStartPercent_, percent);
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

std::size_t frameAtPercent(std::uint32_t percent, std::size_t frameCount) {
    const std::uint64_t frames = frameCount;
    const std::uint64_t lastStarted = ((std::uint64_t{percent} + 1) * frames - 1) / kFullPercent;
    return static_cast<std::size_t>(std::min<std::uint64_t>(lastStarted + 1, frames));
}

ExportProgress::ExportProgress(StagedProgress* stages, std::string label, std::size_t frameCount)
    : stages_(stages), label_(std::move(label)), frameCount_(frameCount) {}

bool ExportProgress::callback(void* exportProgress, std::uint32_t percent) {
    const auto* progress = static_cast<const ExportProgress*>(exportProgress);
    if (progress->stages_ != nullptr) {
        std::string detail;
        if (progress->frameCount_ > 1) {
            detail = "frame " + std::to_string(frameAtPercent(percent, progress->frameCount_)) +
                     "/" + std::to_string(progress->frameCount_);
        }
        progress->stages_->show(static_cast<double>(std::min(percent, kFullPercent)) / kFullPercent,
                                progress->label_, detail);
    }
    return cancellationRequested();
}

}  // namespace cli
