#pragma once

#include <cstdint>
#include <vector>

#include "Geometry.hpp"

namespace host {

// Index of the entry with the least squared RGB distance to the colour, the
// first such index on ties; 0 for an empty palette.
std::uint8_t nearestPaletteIndex(const std::vector<PaletteEntry>& palette, ColorWord color);

}  // namespace host
