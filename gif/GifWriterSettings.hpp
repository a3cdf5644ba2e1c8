#pragma once

#include <cstdint>

namespace gif {

// The export options the writer follows, as plain values: the export entry
// point reads them from the host's option store.
struct GifWriterSettings {
    // Any non-zero value writes the frames' rows interlaced.
    std::int32_t interlaced = 0;
    // Any non-zero value sizes each frame's local colour table to its palette
    // and starts its LZW codes at that width; 0 writes every frame with a
    // 256-entry table and 8-bit codes.
    std::int32_t compactColorTables = 0;
};

}  // namespace gif
