#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace host {

// Filter options kept across runs in one small text file, grouped by the
// configuration path of the filter they belong to:
//
//   [Zidora.Common/Filter/Graphic/Export/GIF]
//   Interlaced = 1
//
// The file is readable by its owner only and is replaced as a whole, so a
// reader never sees half of it. Writers in any thread or process take turns
// through a lock file beside it. A store rewrites only the lines of the
// values it keeps: other sections, comments, and lines it cannot read stay
// as they were. A malformed line is reported once and passed over.
class PersistedOptions {
public:
    using Values = std::map<std::string, std::int32_t>;

    // "filter-options" in the host's configuration directory; empty when there
    // is none.
    static std::filesystem::path defaultFile();

    explicit PersistedOptions(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }
    // The values kept under the configuration path; none when the file is
    // missing or unreadable.
    Values load(const std::string& configurationPath) const;
    // Merges the values into those kept under the configuration path. False
    // (reported) when the file cannot be read or written; it is then left as
    // it was.
    bool store(const std::string& configurationPath, const Values& values) const;

private:
    std::filesystem::path file_;
};

}  // namespace host
