#pragma once

#include <memory>

#include "CommandLine.hpp"
#include "FilterOptionStore.hpp"

namespace cli {

// The option store handed to the filter: "Interlaced" in its filter data
// when --interlaced or --no-interlaced was given, otherwise whatever the
// store keeps for the GIF filter; "CompactColorTables" unless --no-optimize.
std::unique_ptr<host::FilterOptionStore> makeOptionStore(const ExportSettings& settings);

}  // namespace cli
