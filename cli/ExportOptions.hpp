#pragma once

#include <memory>

#include "CommandLine.hpp"
#include "FilterOptionStore.hpp"

namespace cli {

// The configuration path the GIF filter's options are kept under.
constexpr const char* kGifConfigurationPath = "Zidora.Common/Filter/Graphic/Export/GIF";
constexpr const char* kInterlacedKey = "Interlaced";

// The option store handed to the filter: "Interlaced" in its filter data
// when --interlaced or --no-interlaced was given, otherwise whatever the
// store keeps for the GIF filter.
std::unique_ptr<host::FilterOptionStore> makeOptionStore(const ExportSettings& settings);

}  // namespace cli
