/*
 * Finds the settings directory from the environment, with the user database as fallback, and only
 * builds the path without creating it. An empty path means failure at each step, so callers test
 * for empty.
 */
#include "ConfigurationDirectory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace host {
namespace {

constexpr const char* kProgramDirectoryName = "gifexport";

std::filesystem::path absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    std::filesystem::path path(value);
    // A relative value counts as unset, so the result never depends on the working directory; an
    // empty value is not absolute either.
    return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path homeDirectory() {
    std::filesystem::path home = absoluteFromEnvironment("HOME");
    if (!home.empty()) return home;
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion. A record too big for the buffer makes getpwuid_r
    // fail, which yields an empty path.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    std::filesystem::path path(found->pw_dir);
    return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path configurationDirectory() {
    std::filesystem::path base = absoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::filesystem::path home = homeDirectory();
        if (home.empty()) return {};
        base = home / ".config";
    }
    return base / kProgramDirectoryName;
}

}  // namespace host
