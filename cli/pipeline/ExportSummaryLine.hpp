#pragma once

#include <string>

#include "ExportPipeline.hpp"

namespace cli {

// "wrote out.gif: 640x480 pixels, 3 frames, 48213 bytes in 0.42 s"
std::string exportSummaryLine(const ExportSummary& summary, double seconds);

}  // namespace cli
