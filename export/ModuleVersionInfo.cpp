#include "FilterEntryPoints.hpp"
#include "ModuleBuildInfo.hpp"

namespace {

// Constant data: the same record for every caller on every thread.
constexpr ModuleVersionInfo kVersionInfo = {
    gif::kBuildTime, gif::kBuildDate,   gif::kModuleVersion,
    gif::kMilestone, gif::kBuildNumber, gif::kPlatform,
};

}  // namespace

const ModuleVersionInfo* GetVersionInfo() {
    return &kVersionInfo;
}
