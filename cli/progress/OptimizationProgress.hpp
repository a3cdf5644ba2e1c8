#pragma once

#include <string>

#include "OptimizerMonitor.hpp"
#include "StagedProgress.hpp"

namespace cli {

// What follows an animation's optimisation: the bar, when given, shows
// "optimising LABEL" with the share of the frames done through its
// optimising stage, and a cancelling signal stops the optimisation as it
// stops an export.
animation::OptimizerMonitor optimizationProgress(StagedProgress* stages, const std::string& label);

}  // namespace cli
