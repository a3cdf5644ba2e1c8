#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FilterModule.hpp"

namespace cli {

// Where to look for the module, in order: the path given with --module, else
// GIFEXPORT_MODULE, else beside the program in the build tree and then in
// the installed layout.
std::vector<std::filesystem::path> moduleCandidates(const std::optional<std::string>& givenPath);

// Loads the first candidate that exists.
Outcome<FilterModule> loadFilterModule(const std::optional<std::string>& givenPath);

}  // namespace cli
