/*
 * Prints what the filter module says about itself. Both commands load the module, check that the
 * entry point they need is there, call it and print the text to standard output; a failure is
 * reported and becomes the exit status.
 */
#include <cstdio>

#include "Commands.hpp"
#include "ModuleLocation.hpp"

namespace cli {

namespace {

// Null is not a valid string for printf's %s or for fputs, so a missing text is printed as
// nothing.
const char* orEmpty(const char* text) {
    return text ? text : "";
}

int missingEntryPoint(const FilterModule& module, const char* name) {
    report(writeFailure(module.path().string(), std::string("the module offers no ") + name));
    return kExitFailure;
}

}  // namespace

int runVersion(const CommandLine& commandLine) {
    Outcome<FilterModule> module = loadFilterModule(commandLine.modulePath);
    if (!module.ok()) {
        report(module.failure());
        return module.failure().exitStatus;
    }
    if (module.value().getVersionInfo() == nullptr) {
        return missingEntryPoint(module.value(), "GetVersionInfo");
    }
    const ModuleVersionInfo* info = module.value().getVersionInfo()();
    // The entry point can exist and still return no record, so its result needs a test of its own
    // before the fields are read.
    if (info == nullptr) return missingEntryPoint(module.value(), "version record");
    std::printf("buildTime: %s\n", orEmpty(info->buildTime));
    std::printf("buildDate: %s\n", orEmpty(info->buildDate));
    std::printf("version: %s\n", orEmpty(info->version));
    std::printf("milestone: %s\n", orEmpty(info->milestone));
    std::printf("buildNumber: %s\n", orEmpty(info->buildNumber));
    std::printf("platform: %s\n", orEmpty(info->platform));
    return kExitSuccess;
}

int runDescribe(const CommandLine& commandLine) {
    Outcome<FilterModule> module = loadFilterModule(commandLine.modulePath);
    if (!module.ok()) {
        report(module.failure());
        return module.failure().exitStatus;
    }
    if (module.value().componentDescription() == nullptr) {
        return missingEntryPoint(module.value(), "component_getDescriptionFunc");
    }
    // Written as it is: fputs adds no line break.
    std::fputs(orEmpty(module.value().componentDescription()()), stdout);
    return kExitSuccess;
}

}  // namespace cli
