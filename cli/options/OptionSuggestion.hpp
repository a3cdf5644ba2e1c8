#pragma once

#include <optional>
#include <string_view>

namespace cli {

// The option an unknown one was most likely meant to be ("--interlace" for
// "--interlaced"), or nothing when no option is close.
std::optional<std::string_view> suggestOption(std::string_view unknown);

}  // namespace cli
