/*
 * Finds the running program's directory through Linux's /proc/self/exe link, or gives an empty
 * path on failure.
 */
#include "ProgramLocation.hpp"

#include <system_error>

namespace host {

std::filesystem::path programDirectory() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace host
