// The module as a host sees it: opened with dlopen, its entry points looked
// up by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "LoadedModule.hpp"
#include "MemoryOutputStream.hpp"

namespace {

// ResolveByTheirNames and ExportsExactlyTheFourEntryPoints both read this list, so an entry point
// added to or removed from the module has to change here too.
constexpr const char* kEntryPointNames[] = {"GraphicExport", "DoExportDialog", "GetVersionInfo",
                                            "component_getDescriptionFunc"};

// The text is compared byte for byte, so the tabs inside the elements count. The DOCTYPE spans two
// literals but makes one line, and the lone newline at the end makes the fifteenth that the
// description test counts.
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

// GoogleTest builds a new fixture for each test, so each test holds its own LoadedModule and looks
// both functions up again. A fatal failure in SetUp keeps the test body from running, which is why
// the bodies call both pointers without checking them.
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

bool allDigits(const std::string& text) {
    // all_of is true for an empty range, hence the separate test for empty text. Taking unsigned
    // char keeps isdigit defined for bytes above 127.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Gives -1 for anything but digits, so a range test on the result also catches malformed text:
// "07" gives 7, " 7" gives -1. substr throws when the position lies beyond the text, so callers
// check the length first.
int numberAt(const std::string& text, std::size_t position, std::size_t length) {
    const std::string digits = text.substr(position, length);
    return allDigits(digits) ? std::stoi(digits) : -1;
}

// "HH:MM:SS"
bool isBuildTime(const std::string& text) {
    // The length test comes first because the indexing and the numberAt calls after it rely on
    // eight characters. 23:59:59 passes, while 24:00:00 fails at the hour.
    return text.size() == 8 && text[2] == ':' && text[5] == ':' && numberAt(text, 0, 2) >= 0 &&
           numberAt(text, 0, 2) < 24 && numberAt(text, 3, 2) >= 0 && numberAt(text, 3, 2) < 60 &&
           numberAt(text, 6, 2) >= 0 && numberAt(text, 6, 2) < 60;
}

// "Mmm DD YYYY", the day padded with a space.
bool isBuildDate(const std::string& text) {
    static const std::set<std::string> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 11 || kMonths.count(text.substr(0, 3)) == 0) return false;
    if (text[3] != ' ' || text[6] != ' ' || numberAt(text, 7, 4) < 0) return false;
    // numberAt refuses a blank, so a padded day is read from its single digit.
    const int day = text[4] == ' ' ? numberAt(text, 5, 1) : numberAt(text, 4, 2);
    // The last comparison ties the padding to the value: "May  5" has a blank and a day below ten
    // and passes, while "May 05" gives the same day without the blank and fails.
    return day >= 1 && day <= 31 && (text[4] == ' ') == (day < 10);
}

bool isVersion(const std::string& text) {
    return text == "645";
}

bool isMilestone(const std::string& text) {
    // Needs one letter and at least one digit after it: "m12" passes, "m" and "12" do not.
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
           allDigits(text.substr(1));
}

bool isDirectoryName(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-';
    });
}

struct FieldFormat {
    const char* field;
    // A pointer to member lets one loop pick a different field of the record for each row of the
    // table.
    const char* ModuleVersionInfo::*member;
    bool (*matches)(const std::string&);
};

TEST_F(FilterModuleEntryPoints, VersionFieldsHaveTheirFormats) {
    const FieldFormat kFormats[] = {
        {"buildTime", &ModuleVersionInfo::buildTime, isBuildTime},
        {"buildDate", &ModuleVersionInfo::buildDate, isBuildDate},
        {"version", &ModuleVersionInfo::version, isVersion},
        {"milestone", &ModuleVersionInfo::milestone, isMilestone},
        {"buildNumber", &ModuleVersionInfo::buildNumber, allDigits},
        {"platform", &ModuleVersionInfo::platform, isDirectoryName},
    };
    const ModuleVersionInfo* info = getVersionInfo();
    ASSERT_NE(info, nullptr);
    for (const FieldFormat& format : kFormats) {
        const char* value = info->*format.member;
        // The matchers take a std::string, which must not be built from a null pointer, so this
        // check has to end the test first.
        ASSERT_NE(value, nullptr) << format.field;
        EXPECT_TRUE(format.matches(value)) << format.field << " is '" << value << "'";
    }
}

TEST_F(FilterModuleEntryPoints, ReturnTheSamePointersOnEveryCallAndThread) {
    const ModuleVersionInfo* info = getVersionInfo();
    const char* description = describe();
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 1000;
    // Each thread counts only in its own slot, so the counters need no lock. Failures are gathered
    // here and checked once, on the main thread.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int call = 0; call < kCallsPerThread; ++call) {
                // These comparisons are of addresses, not of text: a fresh copy with equal
                // contents would count as a mismatch.
                if (getVersionInfo() != info || describe() != description ||
                    getVersionInfo()->version != info->version) {
                    ++mismatches[t];
                }
            }
        });
    }
    // The counters may be read only after every thread has been joined.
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
    // An exact size makes the test fail when the output for this one-pixel image grows or shrinks
    // by even a byte.
    EXPECT_EQ(stream.bytes().size(), 805u);

    // A default-constructed bitmap stands for a graphic that cannot be exported. The failure has
    // to come back as a false return value.
    host::HostGraphic unreadable{host::HostBitmap()};
    host::MemoryOutputStream failing;
    EXPECT_FALSE(graphicExport(failing, unreadable, nullptr, nullptr, nullptr));
}

// The names in the module's dynamic symbol table that it defines itself.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    // With -D nm reads the dynamic table, --defined-only drops the names the module merely
    // imports, and the posix format puts the name first on each line.
    const std::string command =
        std::string(GIFEXPORT_NM) + " -D --defined-only --format=posix '" + path + "'";
    // The deleter closes the pipe on both ways out and is not called when popen returned null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::set<std::string> names;
    // The empty set cannot equal the expected names, so a command that did not start fails the
    // test instead of passing unnoticed.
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
    // Comparing whole sets catches a missing entry point as well as an extra symbol that leaks
    // out. The test needs no fixture, since nm reads the module from its path.
    const std::set<std::string> expected(std::begin(kEntryPointNames), std::end(kEntryPointNames));
    EXPECT_EQ(definedDynamicSymbols(GIFEXPORT_MODULE_PATH), expected);
}

}  // namespace
