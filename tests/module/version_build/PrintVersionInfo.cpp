#include <cstdio>

#include "FilterEntryPoints.hpp"

// The version record, one field a line.
int main() {
    const ModuleVersionInfo* info = GetVersionInfo();
    for (const char* field : {info->buildTime, info->buildDate, info->version, info->milestone,
                              info->buildNumber, info->platform}) {
        std::printf("%s\n", field);
    }
    return 0;
}
