#pragma once

#include <filesystem>

namespace host {

// The host's own directory for settings and kept options:
// $XDG_CONFIG_HOME/gifexport, or ~/.config/gifexport when that variable is
// unset or not an absolute path. Empty when no home directory is known.
std::filesystem::path configurationDirectory();

}  // namespace host
