#pragma once

#include <cstdint>

// What the GIF filter and its hosts agree on. Every part of the filter and
// every host includes this header rather than restating a value of it.

// The filter's options: where they are kept and under which keys.
namespace gifoptions {

// The configuration path the filter's options are kept under.
constexpr const char* kConfigurationPath = "Zidora.Common/Filter/Graphic/Export/GIF";

// 1 writes the frames interlaced. The export reads it; a missing key means
// not interlaced.
constexpr const char* kInterlacedKey = "Interlaced";
constexpr std::int32_t kInterlacedDefault = 0;

// 1 gives each frame a local colour table of the smallest power of two (at
// least 2) that holds its palette, and LZW codes starting at that width. A
// missing key or 0 keeps the filter's own layout: 256 entries and 8-bit codes
// for every frame.
constexpr const char* kCompactColorTablesKey = "CompactColorTables";
constexpr std::int32_t kCompactColorTablesDefault = 0;

// 0 asks the host to hand the filter its graphics without their masks. The
// filter stores it and passes it on; a missing key means keep transparency.
constexpr const char* kKeepTransparencyKey = "KeepTransparency";
constexpr std::int32_t kKeepTransparencyDefault = 1;

}  // namespace gifoptions
