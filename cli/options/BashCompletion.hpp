#pragma once

#include <string>

namespace cli {

// A bash completion script for gifexport, made from the option table:
// option names, the choices of an option's value, files where a path goes.
std::string bashCompletion();

}  // namespace cli
