#pragma once

#include <cstdint>
#include <string>

namespace cli {

// An estimate of the time a stage of work has left, from how long it took
// to go from startPercent to percent: "about 40 s left", "about 3 min left".
// Empty while the work is too young to tell (under a second, or no
// progress yet) or done.
std::string timeLeftText(double elapsedSeconds, std::uint32_t startPercent, std::uint32_t percent);

}  // namespace cli
