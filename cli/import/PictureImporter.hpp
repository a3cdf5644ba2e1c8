#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"

namespace cli {

// Decodes PNG, GIF or JPEG bytes, recognised by their first bytes.
// The reservation, when given, is asked for the input's pixels before they
// are allocated.
Outcome<Picture> importPictureBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                                    const PixelReservation& reservation = {});

// Reads and decodes one input file; failures name the file.
Outcome<Picture> importPictureFile(const std::string& path, std::uint64_t maxPixels,
                                   const PixelReservation& reservation = {});

}  // namespace cli
