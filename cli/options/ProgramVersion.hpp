#pragma once

namespace cli {

// The project's version, as CMake knows it.
extern const char* const kProgramVersion;

}  // namespace cli
