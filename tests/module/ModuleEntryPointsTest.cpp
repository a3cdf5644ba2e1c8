// The module as a host sees it: opened with dlopen, its entry points looked
// up by name.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "LoadedModule.hpp"
#include "export/FilterEntryPoints.hpp"
#include "hostlib/MemoryOutputStream.hpp"

namespace {

constexpr const char* kEntryPointNames[] = {"GraphicExport", "DoExportDialog", "GetVersionInfo",
                                            "component_getDescriptionFunc"};

const char kExpectedDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE module-description PUBLIC \"-//Halcyra//DTD ComponentDescription 1.0//EN\" "
    "\"module-description.dtd\">\n"
    "<module-description xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
    "    <module-name> XXX </module-name>\n"
    "    <component-description>\n"
    "        <author> automatic generated </author>\n"
    "        <name> XXX </name>\n"
    "        <description> no description yet. </description>\n"
    "        <loader-name> com.brisk.ferro.loader.SharedLibrary\t</loader-name>\n"
    "        <language> C++\t</language>\n"
    "        <status value=\"under_construction\"/>\n"
    "        <supported-service>\tXXX </supported-service>\n"
    "\t</component-description>\n"
    "</module-description>\n"
    "\n";

class FilterModuleEntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.isLoaded()) << LoadedModule::lastError();
        getVersionInfo = module.resolve<GetVersionInfoFunction>("GetVersionInfo");
        describe = module.resolve<ComponentDescriptionFunction>("component_getDescriptionFunc");
        ASSERT_NE(getVersionInfo, nullptr);
        ASSERT_NE(describe, nullptr);
    }

    LoadedModule module;
    GetVersionInfoFunction getVersionInfo = nullptr;
    ComponentDescriptionFunction describe = nullptr;
};

TEST_F(FilterModuleEntryPoints, ResolveByTheirNames) {
    for (const char* name : kEntryPointNames) {
        EXPECT_NE(module.resolve<void (*)()>(name), nullptr) << name;
    }
}

TEST_F(FilterModuleEntryPoints, DescriptionIsTheFifteenLineText) {
    const std::string description = describe();
    EXPECT_EQ(description, kExpectedDescription);
    EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 15);
}

struct FieldFormat {
    const char* field;
    const char* ModuleVersionInfo::*member;
    const char* pattern;
};

TEST_F(FilterModuleEntryPoints, VersionFieldsHaveTheirFormats) {
    const FieldFormat kFormats[] = {
        {"buildTime", &ModuleVersionInfo::buildTime, "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"},
        {"buildDate", &ModuleVersionInfo::buildDate,
         "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) [0-9]{4}"},
        {"version", &ModuleVersionInfo::version, "645"},
        {"milestone", &ModuleVersionInfo::milestone, "[A-Za-z][0-9]+"},
        {"buildNumber", &ModuleVersionInfo::buildNumber, "[0-9]+"},
        {"platform", &ModuleVersionInfo::platform, "[A-Za-z0-9_.-]+"},
    };
    const ModuleVersionInfo* info = getVersionInfo();
    ASSERT_NE(info, nullptr);
    for (const FieldFormat& format : kFormats) {
        const char* value = info->*format.member;
        ASSERT_NE(value, nullptr) << format.field;
        EXPECT_TRUE(std::regex_match(value, std::regex(format.pattern)))
            << format.field << " is '" << value << "'";
    }
}

TEST_F(FilterModuleEntryPoints, ReturnTheSamePointersOnEveryCallAndThread) {
    const ModuleVersionInfo* info = getVersionInfo();
    const char* description = describe();
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 1000;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int call = 0; call < kCallsPerThread; ++call) {
                if (getVersionInfo() != info || describe() != description ||
                    getVersionInfo()->version != info->version) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
    EXPECT_STREQ(describe(), kExpectedDescription) << "unchanged by the calls";
}

TEST_F(FilterModuleEntryPoints, GraphicExportWritesAFileThroughTheCBoundary) {
    const auto graphicExport = module.resolve<GraphicExportFunction>("GraphicExport");
    ASSERT_NE(graphicExport, nullptr);
    host::HostBitmap pixel({1, 1}, host::PixelFormat::Rgb24);
    host::HostGraphic graphic(pixel);
    host::MemoryOutputStream stream;
    EXPECT_TRUE(graphicExport(stream, graphic, nullptr, nullptr, nullptr));
    EXPECT_EQ(stream.bytes().size(), 805u);

    host::HostGraphic unreadable{host::HostBitmap()};
    host::MemoryOutputStream failing;
    EXPECT_FALSE(graphicExport(failing, unreadable, nullptr, nullptr, nullptr));
}

// The names in the module's dynamic symbol table that it defines itself.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    const std::string command =
        std::string(GIFEXPORT_NM) + " -D --defined-only --format=posix '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::set<std::string> names;
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string name;
        if (fields >> name) names.insert(name);
    }
    return names;
}

TEST(FilterModuleSymbols, ExportsExactlyTheFourEntryPoints) {
    const std::set<std::string> expected(std::begin(kEntryPointNames), std::end(kEntryPointNames));
    EXPECT_EQ(definedDynamicSymbols(GIFEXPORT_MODULE_PATH), expected);
}

}  // namespace
