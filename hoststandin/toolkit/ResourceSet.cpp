/*
 * Finds the file for a named set and language, parses it and answers look-ups by id from the
 * result. A set that cannot be opened comes back as null, while an id missing from an open set
 * throws ResourceError. The references handed out point into the set's own maps and must not
 * outlive it.
 */
#include "ResourceSet.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ApplicationSettings.hpp"
#include "LanguageTag.hpp"
#include "ReportOnce.hpp"
#include "ResourceError.hpp"
#include "ResourceFile.hpp"

namespace host {
namespace {

constexpr const char* kResourceFileExtension = ".res";

// The name becomes part of a file name, where a slash would lead to directories other than those
// of the search path.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == name.npos && name != "." && name != "..";
}

// The first file for the set and language along the search path.
std::filesystem::path findResourceFile(const std::vector<std::string>& searchPath,
                                       const std::string& name, const std::string& language) {
    // Name "gif" and language "de" give "gif-de.res".
    std::string fileName = name + "-" + language + kResourceFileExtension;
    for (const std::string& directory : searchPath) {
        std::filesystem::path file = std::filesystem::path(directory) / fileName;
        std::error_code error;
        // With the error code, a missing or unreadable directory does not throw; the search moves
        // on to the next.
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return {};
}

std::unique_ptr<ResourceSet> readResourceSet(const std::filesystem::path& file,
                                             const std::string& language) {
    // Binary hands the bytes on unchanged; the parser skips carriage returns between fields
    // itself.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        reportOnce("cannot read resource file " + file.string());
        return nullptr;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    try {
        ResourceFile content = parseResourceFile(text.str());
        return std::make_unique<ResourceSet>(language, std::move(content.strings),
                                             std::move(content.dialogs));
    } catch (const ResourceError& error) {
        // A faulty file is reported and becomes null here, so the parser's exception does not
        // reach the caller of open.
        reportOnce("ignoring resource file " + file.string() + ": " + error.what());
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<ResourceSet> ResourceSet::open(const std::string& name,
                                               const std::string& language) {
    std::string requested = languageTagFromLocale(language);
    if (!isPlainName(name)) return nullptr;
    std::vector<std::string> searchPath = ApplicationSettings::current().resourceSearchPath();
    // The language is the outer loop: a file in the requested language in the last directory wins
    // over a default-language file in the first.
    for (const std::string& candidate : {requested, std::string(kDefaultLanguage)}) {
        if (candidate.empty()) continue;
        std::filesystem::path file = findResourceFile(searchPath, name, candidate);
        // The first file found settles the matter, even if reading it gives null. The set records
        // the candidate's language, which after a fallback is the default one.
        if (!file.empty()) return readResourceSet(file, candidate);
    }
    return nullptr;
}

ResourceSet::ResourceSet(std::string language, std::map<std::uint16_t, std::string> strings,
                         std::map<std::uint16_t, DialogResource> dialogs)
    : language_(std::move(language)), strings_(std::move(strings)), dialogs_(std::move(dialogs)) {}

const std::string& ResourceSet::loadString(std::uint16_t id) const {
    auto found = strings_.find(id);
    if (found == strings_.end()) {
        throw ResourceError("resource set has no string " + std::to_string(id));
    }
    return found->second;
}

const DialogResource& ResourceSet::dialog(std::uint16_t id) const {
    auto found = dialogs_.find(id);
    if (found == dialogs_.end()) {
        throw ResourceError("resource set has no dialog " + std::to_string(id));
    }
    return found->second;
}

}  // namespace host
