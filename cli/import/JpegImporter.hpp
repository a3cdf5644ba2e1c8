#pragma once

#include <cstdint>
#include <vector>

#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"

namespace cli {

// A baseline or progressive JPEG (colour or grey) as an opaque RGB picture.
// Corrupt data is refused rather than filled in. Failures carry no subject.
Outcome<Picture> importJpeg(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                            const PixelReservation& reservation = {});

}  // namespace cli
