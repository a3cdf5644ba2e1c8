#pragma once

#include <optional>

namespace cli {

// The part of a video clip to export (--start, --duration, --to), in seconds
// from the clip's start. Unset values take the clip from its start or to its
// end; --duration and --to exclude each other.
struct ClipSelection {
    std::optional<double> start;
    std::optional<double> duration;
    std::optional<double> end;

    bool selectsPart() const { return start || duration || end; }
};

}  // namespace cli
