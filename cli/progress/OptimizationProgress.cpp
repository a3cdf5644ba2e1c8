#include "OptimizationProgress.hpp"

#include "Cancellation.hpp"

namespace cli {

animation::OptimizerMonitor optimizationProgress(StagedProgress* stages, const std::string& label) {
    animation::OptimizerMonitor monitor;
    monitor.stopRequested = &cancellationRequested;
    if (stages != nullptr) {
        stages->enter(StagedProgress::Stage::Optimising);
        monitor.progress = [stages, shown = "optimising " + label](std::size_t done,
                                                                   std::size_t total) {
            stages->show(static_cast<double>(done) / static_cast<double>(total), shown, "");
        };
    }
    return monitor;
}

}  // namespace cli
