#pragma once

#include <cstdint>
#include <vector>

#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"

namespace cli {

// A still or animated GIF, frame by frame as 8-bit RGB with the transparent
// index as mask, keeping positions, delays, disposals and the NETSCAPE2.0
// loop count. maxPixels bounds the pixels of all frames together. Failures
// carry no subject.
Outcome<Picture> importGif(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                           const PixelReservation& reservation = {});

}  // namespace cli
