#pragma once

#include <optional>
#include <string_view>

namespace cli {

// A point or a length of time as ffmpeg and gifski users write it: seconds
// ("90", "2.5") or [HH:]MM:SS[.fraction] ("1:30", "01:02:03.250"), where
// minutes and seconds after a colon are below 60. In seconds; nothing for
// anything else (signs, exponents, empty fields).
std::optional<double> parseTimeText(std::string_view text);

}  // namespace cli
