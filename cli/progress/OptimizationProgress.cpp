#include "OptimizationProgress.hpp"

#include <cstdint>

#include "Cancellation.hpp"

namespace cli {

namespace {

constexpr std::uint64_t kFullPercent = 100;

}  // namespace

animation::OptimizerMonitor optimizationProgress(ProgressBar* bar, const std::string& label) {
    animation::OptimizerMonitor monitor;
    monitor.stopRequested = &cancellationRequested;
    if (bar != nullptr) {
        monitor.progress = [bar, shown = "optimising " + label](std::size_t done,
                                                                std::size_t total) {
            bar->show(static_cast<std::uint32_t>(kFullPercent * done / total), shown, "");
        };
    }
    return monitor;
}

}  // namespace cli
