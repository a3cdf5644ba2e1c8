/*
 * Works out the interface language and the directories to search for resources. current() reads
 * the settings file anew on each call and hands its keys to both choices, which rank their sources
 * differently: for the language the file comes before the environment, for the resource path the
 * environment comes before the file. An empty result at one step passes the language on to the
 * next source, with a built-in default last.
 */
#include "ApplicationSettings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ConfigurationDirectory.hpp"
#include "ConfigurationText.hpp"
#include "LanguageTag.hpp"
#include "ProgramLocation.hpp"
#include "ReportOnce.hpp"

namespace host {
namespace {

constexpr const char* kSettingsFileName = "settings";
constexpr const char* kLanguageKey = "language";
constexpr const char* kResourcePathKey = "resource-path";
constexpr const char* kResourcePathVariable = "GIFEXPORT_RESOURCE_PATH";
constexpr char kPathSeparator = ':';

// The top-level keys of the settings file; none when it is missing or
// malformed.
std::map<std::string, std::string> readSettingsFile() {
    std::filesystem::path directory = configurationDirectory();
    if (directory.empty()) return {};
    std::filesystem::path file = directory / kSettingsFileName;
    std::ifstream stream(file);
    // A missing file is normal and passes silently, while a malformed one is reported below and
    // ignored as a whole, so no half-read settings take effect.
    if (!stream) return {};
    std::ostringstream text;
    text << stream.rdbuf();
    ParsedConfiguration parsed = parseConfigurationText(text.str());
    if (!parsed.error.empty()) {
        reportOnce("ignoring malformed settings file " + file.string() + ": " + parsed.error);
        return {};
    }
    return parsed.content.sections[""];
}

// A missing key reads the same as an empty value, so callers test only for empty.
std::string valueOf(const std::map<std::string, std::string>& settings, const std::string& key) {
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

// The first locale variable that is set decides, as for the C library.
std::string languageFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // Returns even when the value yields no tag: with LC_ALL set, LANG is not consulted and
        // current() falls back to the default.
        if (value != nullptr && *value != '\0') return languageTagFromLocale(value);
    }
    return {};
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> directories;
    std::istringstream stream(path);
    for (std::string directory; std::getline(stream, directory, kPathSeparator);) {
        // Empty parts are dropped, so "/a::/b" gives two directories.
        if (!directory.empty()) directories.push_back(directory);
    }
    return directories;
}

// Next to the program, as in the build tree, and in the installed data
// directory relative to it.
std::vector<std::string> resourcesNextToProgram() {
    std::filesystem::path directory = programDirectory();
    if (directory.empty()) return {};
    // The path is tidied as text only, without touching the file system, so the directory need not
    // exist.
    return {directory.string(),
            (directory / GIFEXPORT_RESOURCES_FROM_PROGRAM).lexically_normal().string()};
}

std::vector<std::string> searchPathFor(const std::map<std::string, std::string>& settings) {
    const char* fromEnvironment = std::getenv(kResourcePathVariable);
    // The variable replaces the setting rather than adding to it; the directories next to the
    // program are used only when both are empty or unset.
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return splitPath(fromEnvironment);
    std::string fromSettings = valueOf(settings, kResourcePathKey);
    if (!fromSettings.empty()) return splitPath(fromSettings);
    return resourcesNextToProgram();
}

}  // namespace

ApplicationSettings ApplicationSettings::current() {
    std::map<std::string, std::string> settings = readSettingsFile();
    std::string language = languageTagFromLocale(valueOf(settings, kLanguageKey));
    if (language.empty()) language = languageFromEnvironment();
    if (language.empty()) language = kDefaultLanguage;
    return ApplicationSettings(std::move(language), searchPathFor(settings));
}

ApplicationSettings::ApplicationSettings(std::string uiLanguage,
                                         std::vector<std::string> resourceSearchPath)
    : uiLanguage_(std::move(uiLanguage)), resourceSearchPath_(std::move(resourceSearchPath)) {}

}  // namespace host
