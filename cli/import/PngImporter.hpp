#pragma once

#include <cstdint>
#include <vector>

#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"

namespace cli {

// Any PNG colour type and bit depth, as 8-bit RGB; alpha below 128 (from an
// alpha channel or tRNS) becomes the mask. pHYs in metres gives the picture
// its resolution. Failures carry no subject.
Outcome<Picture> importPng(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                           const PixelReservation& reservation = {});

}  // namespace cli
