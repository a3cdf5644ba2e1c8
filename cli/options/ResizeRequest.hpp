#pragma once

#include <cstdint>
#include <optional>

#include "Geometry.hpp"

namespace cli {

// The size asked for with --resize, --width, --height or --scale. A single
// side keeps the aspect ratio; a scale applies to both sides.
struct ResizeRequest {
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<double> scale;

    bool isRequested() const { return width || height || scale; }
    // The size a source of the given size is resampled to, at least one
    // pixel a side; the source's own size when nothing is requested.
    host::Size targetSize(host::Size source) const;
};

}  // namespace cli
