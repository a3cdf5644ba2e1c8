#include "FilterEntryPoints.hpp"
#include "ModuleBuildInfo.hpp"

namespace {

// The module version; the resource set "xkr645" carries the same number.
constexpr char kVersion[] = "645";

// Constant data: the same record for every caller on every thread.
constexpr ModuleVersionInfo kVersionInfo = {
    gif::kBuildTime, gif::kBuildDate, kVersion, gif::kMilestone, gif::kBuildNumber, gif::kPlatform,
};

}  // namespace

const ModuleVersionInfo* GetVersionInfo() {
    return &kVersionInfo;
}
