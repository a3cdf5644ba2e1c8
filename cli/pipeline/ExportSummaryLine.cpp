#include "ExportSummaryLine.hpp"

#include <cstdio>

namespace cli {

namespace {

constexpr std::size_t kSecondsTextSize = 32;

std::string counted(std::uint64_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

std::string exportSummaryLine(const ExportSummary& summary, double seconds) {
    char secondsText[kSecondsTextSize];
    std::snprintf(secondsText, sizeof secondsText, "%.2f s", seconds);
    return "wrote " + summary.output + ": " + std::to_string(summary.size.width) + "x" +
           std::to_string(summary.size.height) + " pixels, " +
           counted(summary.frameCount, "frame", "frames") + ", " +
           counted(summary.bytes, "byte", "bytes") + " in " + secondsText;
}

}  // namespace cli
