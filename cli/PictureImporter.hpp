#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Outcome.hpp"
#include "Picture.hpp"

namespace cli {

// Decodes PNG, GIF or JPEG bytes, recognised by their first bytes.
Outcome<Picture> importPictureBytes(const std::vector<std::uint8_t>& bytes,
                                    std::uint64_t maxPixels);

// Reads and decodes one input file; failures name the file.
Outcome<Picture> importPictureFile(const std::string& path, std::uint64_t maxPixels);

}  // namespace cli
