#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Outcome.hpp"

namespace cli {

// The reason to refuse an image of width x height pixels before anything is
// allocated for it, or nothing when it fits the budget.
std::optional<std::string> pixelBudgetExceeded(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t maxPixels);

// Asked for the pixels an input decodes to, after its header was read and
// before they are allocated; may wait for jobs running beside it to end.
// False when the pixels cannot be had.
using PixelReservation = std::function<bool(std::uint64_t pixels)>;

// The failure to give when the reservation (if there is one) is not granted.
std::optional<Failure> reservePixels(const PixelReservation& reservation, std::uint64_t pixels);

}  // namespace cli
