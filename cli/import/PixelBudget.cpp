/*
 * Turns a size over budget or a refused reservation into a failure text; an empty optional means
 * go on.
 */
#include "PixelBudget.hpp"

namespace cli {

std::optional<std::string> pixelBudgetExceeded(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t maxPixels) {
    // Both factors come from 32-bit fields, so the product cannot overflow.
    if (width * height <= maxPixels) return std::nullopt;
    // With a budget of 10000, 100 x 100 passes and 101 x 100 gets here.
    return "the image claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the pixel budget of " + std::to_string(maxPixels) +
           " (see --max-pixels)";
}

std::optional<Failure> reservePixels(const PixelReservation& reservation, std::uint64_t pixels) {
    // An empty reservation counts as granted; calling it would throw.
    if (!reservation || reservation(pixels)) return std::nullopt;
    return badInput({}, "cancelled while waiting for other jobs' pixels to be freed");
}

}  // namespace cli
