#include "ModuleLocation.hpp"

#include <unistd.h>

#include <cstdlib>

#include "ProgramLocation.hpp"

namespace cli {

std::vector<std::filesystem::path> moduleCandidates(const std::optional<std::string>& givenPath) {
    if (givenPath) return {*givenPath};
    const char* fromEnvironment = std::getenv("GIFEXPORT_MODULE");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return {fromEnvironment};
    const std::filesystem::path program = host::programDirectory();
    if (program.empty()) return {};
    return {
        program / GIFEXPORT_MODULE_FROM_BUILD_PROGRAM / GIFEXPORT_MODULE_FILE_NAME,
        program / GIFEXPORT_MODULE_FROM_INSTALLED_PROGRAM / GIFEXPORT_MODULE_FILE_NAME,
    };
}

Outcome<FilterModule> loadFilterModule(const std::optional<std::string>& givenPath) {
    const std::vector<std::filesystem::path> candidates = moduleCandidates(givenPath);
    if (candidates.size() == 1) return FilterModule::load(candidates.front());
    std::string tried;
    for (const std::filesystem::path& candidate : candidates) {
        if (::access(candidate.c_str(), R_OK) == 0) {
            return FilterModule::load(candidate.lexically_normal());
        }
        tried += tried.empty() ? "" : ", ";
        tried += candidate.lexically_normal().string();
    }
    return writeFailure(GIFEXPORT_MODULE_FILE_NAME,
                        "the filter module was not found (looked for " + tried +
                            "; give it with --module PATH or GIFEXPORT_MODULE)");
}

}  // namespace cli
