#pragma once

#include <filesystem>

namespace host {

// The directory of the running program's executable; empty when it cannot be
// found out.
std::filesystem::path programDirectory();

}  // namespace host
