#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Outcome.hpp"

namespace cli {

// The whole content of a file ("-": standard input), refused when it is
// longer than maxBytes.
Outcome<std::vector<std::uint8_t>> readInputFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace cli
