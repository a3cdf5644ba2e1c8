#pragma once

#include <cstdint>

// What the GIF filter and its hosts agree on about the filter's options:
// where they are kept and under which keys.
namespace gifoptions {

// The configuration path the filter's options are kept under.
constexpr const char* kConfigurationPath = "Zidora.Common/Filter/Graphic/Export/GIF";

// 1 writes the frames interlaced. The export reads it; a missing key means
// not interlaced.
constexpr const char* kInterlacedKey = "Interlaced";
constexpr std::int32_t kInterlacedDefault = 0;

// 1 sizes each frame's colour table to its palette and starts the frame's
// codes to match; a missing key means the classic 256-entry tables.
constexpr const char* kCompactColorTablesKey = "CompactColorTables";

// 0 asks the host to hand the filter its graphics without their masks. The
// filter stores it and passes it on; a missing key means keep transparency.
constexpr const char* kKeepTransparencyKey = "KeepTransparency";
constexpr std::int32_t kKeepTransparencyDefault = 1;

}  // namespace gifoptions
