#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// The reason to refuse an image of width x height pixels before anything is
// allocated for it, or nothing when it fits the budget.
std::optional<std::string> pixelBudgetExceeded(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t maxPixels);

}  // namespace cli
