#pragma once

#include <optional>
#include <string>

namespace cli {

// When a GIF file was exported to a larger GIF file: a note naming both sizes,
// since a re-export is expected to come out no larger. Nothing for other
// inputs, for standard input or output, or for devices and pipes.
std::optional<std::string> reexportGrowthNote(const std::string& input, const std::string& output);

}  // namespace cli
