#pragma once

#include <string>

namespace cli {

// What --help prints, made from the option table.
std::string helpText();

// The line that follows a usage error.
constexpr const char* kHelpHint = "Try 'gifexport --help' for more.";

}  // namespace cli
