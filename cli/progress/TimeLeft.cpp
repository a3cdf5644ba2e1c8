#include "TimeLeft.hpp"

#include <cmath>

namespace cli {

namespace {

constexpr double kFullPercent = 100;
// Before this much work an estimate would only jump about.
constexpr double kLeastElapsedSeconds = 1;
constexpr double kSecondsPerMinute = 60;
// Past this the estimate is given in minutes.
constexpr double kSecondsShown = 90;

}  // namespace

std::string timeLeftText(double elapsedSeconds, std::uint32_t startPercent, std::uint32_t percent) {
    if (elapsedSeconds < kLeastElapsedSeconds || percent <= startPercent ||
        percent >= kFullPercent) {
        return "";
    }
    const double rate = (percent - startPercent) / elapsedSeconds;
    const double seconds = (kFullPercent - percent) / rate;
    if (seconds < kSecondsShown) {
        return "about " + std::to_string(std::lround(std::ceil(seconds))) + " s left";
    }
    return "about " + std::to_string(std::lround(seconds / kSecondsPerMinute)) + " min left";
}

}  // namespace cli
