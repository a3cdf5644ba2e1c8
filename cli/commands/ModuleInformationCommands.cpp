/*
 * Prints what the filter module says about itself: its version record or its component
 * description. The version command also works without a module, printing the program's own version
 * before it reports why the module is absent, while the description needs a loaded one. Entry
 * points are optional, so each is tested before it is called.
 */
#include <cstdio>

#include "Commands.hpp"
#include "ModuleLocation.hpp"
#include "ProgramVersion.hpp"

namespace cli {

namespace {

// Passing null to printf's %s or to fputs is undefined, so a field the module leaves null prints
// as empty.
const char* orEmpty(const char* text) {
    return text ? text : "";
}

int missingEntryPoint(const FilterModule& module, const char* name) {
    report(writeFailure(module.path().string(), std::string("the module offers no ") + name));
    return kExitFailure;
}

}  // namespace

int runVersion(const CommandContext& context) {
    std::printf("gifexport %s\n", kProgramVersion);
    // Pushes the program's version out before the module is called or a failure is reported, since
    // output to a pipe or file would otherwise wait in the buffer.
    std::fflush(stdout);
    if (context.module == nullptr) {
        report(*context.moduleFailure);
        return context.moduleFailure->exitStatus;
    }
    const FilterModule& module = *context.module;
    // The accessor returns a function pointer, hence the second pair of parentheses below, which
    // makes the actual call.
    if (module.getVersionInfo() == nullptr) return missingEntryPoint(module, "GetVersionInfo");
    const ModuleVersionInfo* info = module.getVersionInfo()();
    if (info == nullptr) return missingEntryPoint(module, "version record");
    std::printf("buildTime: %s\n", orEmpty(info->buildTime));
    std::printf("buildDate: %s\n", orEmpty(info->buildDate));
    std::printf("version: %s\n", orEmpty(info->version));
    std::printf("milestone: %s\n", orEmpty(info->milestone));
    std::printf("buildNumber: %s\n", orEmpty(info->buildNumber));
    std::printf("platform: %s\n", orEmpty(info->platform));
    return kExitSuccess;
}

int runDescribe(const CommandContext& context) {
    const FilterModule& module = *context.module;
    if (module.componentDescription() == nullptr) {
        return missingEntryPoint(module, "component_getDescriptionFunc");
    }
    std::fputs(orEmpty(module.componentDescription()()), stdout);
    return kExitSuccess;
}

}  // namespace cli
