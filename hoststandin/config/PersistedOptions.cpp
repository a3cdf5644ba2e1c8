/*
 * Loads and saves integer options in sections of one shared text file. Loading takes no lock and
 * relies on the file being replaced whole. Saving checks the names, makes the directory, takes the
 * lock, reads the current text, edits one section and swaps the result in. Failures are reported
 * with the text of errno, so its value has to survive from the failing call to the report.
 */
#include "PersistedOptions.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "AtomicFileReplacement.hpp"
#include "ConfigurationDirectory.hpp"
#include "ConfigurationText.hpp"
#include "FileIo.hpp"
#include "ReportOnce.hpp"
#include "UniqueFileDescriptor.hpp"

namespace host {
namespace {

constexpr const char* kFileName = "filter-options";
constexpr const char* kLockFileSuffix = ".lock";
constexpr const char* kHeader = "Filter options kept by gifexport.";
constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOwnerOnlyDirectory = 0700;

std::string lastError() {
    return std::strerror(errno);
}

// The whole text must be one number in range: "12x" stops at the "x" and is refused, as are
// "3000000000", "+1" and an empty value.
std::optional<std::int32_t> parseInteger(const std::string& text) {
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The file's text: empty when the file does not exist, null (reported)
// when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    UniqueFileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        // A missing file is the normal first run: loading finds no values, and storing starts a
        // new text from the empty one.
        if (errno == ENOENT) return std::string();
        reportOnce("cannot read " + file.string() + ": " + lastError());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    if (readAll(descriptor.get(), std::numeric_limits<std::uint64_t>::max(), bytes) !=
        ReadOutcome::Complete) {
        reportOnce("cannot read " + file.string() + ": " + lastError());
        return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

// The entries of one section. Every section's values are integers; the
// first line that breaks the format, in any section, is reported (once),
// and lines that cannot be read are passed over.
PersistedOptions::Values sectionValues(const std::filesystem::path& file, const std::string& text,
                                       const std::string& section) {
    using Kind = ConfigurationLine::Kind;
    PersistedOptions::Values values;
    std::string problem;
    // Starts as the section "" for entries above any header, and holds no value after a broken
    // header.
    std::optional<std::string> current = std::string();
    int lineNumber = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const ConfigurationLine line = classifyConfigurationLine(rest.substr(0, end));
        rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.kind == Kind::Section) current = line.name;
        if (line.kind == Kind::BrokenSection) current.reset();
        if (line.kind == Kind::BrokenSection || line.kind == Kind::Malformed) {
            if (problem.empty()) problem = where + "expected \"[section]\" or \"key = value\"";
        }
        if (line.kind != Kind::Entry) continue;
        const std::optional<std::int32_t> value = parseInteger(line.value);
        if (!value) {
            if (problem.empty()) problem = where + "\"" + line.name + "\" is not an integer";
            continue;
        }
        // An optional without a value equals no string, so entries below a broken header are
        // dropped. A repeated key keeps its last value.
        if (current == section) values[line.name] = *value;
    }
    if (!problem.empty()) {
        reportOnce("ignoring malformed lines of option file " + file.string() + ", first " +
                   problem);
    }
    return values;
}

bool makeDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    // The error is ignored because mkdir then fails too and leaves the reason in errno. Parents
    // get the default mode; only the last directory is created for the owner alone, and an
    // existing one keeps its mode.
    std::filesystem::create_directories(directory.parent_path(), error);
    return ::mkdir(directory.c_str(), kOwnerOnlyDirectory) == 0 || errno == EEXIST;
}

// Held until the descriptor closes.
UniqueFileDescriptor lockExclusively(const std::filesystem::path& lockFile) {
    // The lock sits on a file of its own because each store replaces the option file, and a lock
    // on the replaced one would no longer hold back a writer that opens the new one.
    UniqueFileDescriptor descriptor(
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnlyFile));
    if (!descriptor.isOpen()) return descriptor;
    while (::flock(descriptor.get(), LOCK_EX) != 0) {
        // A signal can interrupt the wait, which is then resumed; any other failure gives a closed
        // descriptor.
        if (errno != EINTR) return UniqueFileDescriptor();
    }
    return descriptor;
}

// The file is always either the old or the whole new text, on disk before
// it replaces the old.
bool replaceAtomically(const std::filesystem::path& file, const std::string& text) {
    std::optional<AtomicFileReplacement> replacement =
        AtomicFileReplacement::create(file, kOwnerOnlyFile);
    if (!replacement) return false;
    const int descriptor = replacement->fileDescriptor();
    if (::fchmod(descriptor, kOwnerOnlyFile) != 0) return false;
    const int writeError = writeAll(descriptor, text.data(), text.size());
    if (writeError != 0) {
        // A positive result is an error number, put into errno so that the caller's report names
        // the right cause.
        if (writeError > 0) errno = writeError;
        return false;
    }
    if (::fsync(descriptor) != 0) return false;
    // Any other commit step counts as failure, so the caller reports it.
    return replacement->commit() == AtomicFileReplacement::CommitStep::Done;
}

}  // namespace

std::filesystem::path PersistedOptions::defaultFile() {
    std::filesystem::path directory = configurationDirectory();
    // Without the test, an empty directory would give the relative path "filter-options" in the
    // working directory.
    return directory.empty() ? directory : directory / kFileName;
}

PersistedOptions::Values PersistedOptions::load(const std::string& configurationPath) const {
    std::optional<std::string> text = readWholeFile(file_);
    if (!text) return {};
    return sectionValues(file_, *text, configurationPath);
}

bool PersistedOptions::store(const std::string& configurationPath, const Values& values) const {
    // Checked before anything on disk is touched. One unusable key refuses the whole store, since
    // its line would be read back as something else.
    bool representable = isConfigurationName(configurationPath);
    for (const auto& entry : values)
        representable = representable && isConfigurationName(entry.first);
    if (!representable) {
        reportOnce("cannot keep options of \"" + configurationPath + "\": unusable name");
        return false;
    }
    if (!makeDirectory(file_.parent_path())) {
        reportOnce("cannot create " + file_.parent_path().string() + ": " + lastError());
        return false;
    }
    // Must be held from before the read until after the replacement, which the local variable
    // ensures on every return. Otherwise two writers could read the same text, and the later one
    // would drop the values of the earlier.
    UniqueFileDescriptor lock = lockExclusively(file_.string() + kLockFileSuffix);
    if (!lock.isOpen()) {
        reportOnce("cannot lock " + file_.string() + ": " + lastError());
        return false;
    }
    // What cannot be read cannot be kept, so it is not replaced.
    std::optional<std::string> text = readWholeFile(file_);
    if (!text) return false;
    std::map<std::string, std::string> entries;
    // Decimal text with an optional minus sign is what parseInteger reads back.
    for (const auto& [key, value] : values) entries[key] = std::to_string(value);
    if (!replaceAtomically(file_, withSectionEntries(*text, configurationPath, entries, kHeader))) {
        reportOnce("cannot write " + file_.string() + ": " + lastError());
        return false;
    }
    return true;
}

}  // namespace host
