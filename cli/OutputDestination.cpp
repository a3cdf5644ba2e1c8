/*
 * Opens the place an export is written to and makes the result visible only on commit. For a
 * regular or new file, the bytes go to a temporary file in the destination's directory, which
 * commit() renames over the final path. Standard output and other non-regular files are written
 * directly and have no temporary path. An empty temporaryPath_ therefore tells commit() and the
 * destructor that there is nothing to rename or remove.
 */
#include "OutputDestination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace cli {

namespace {

constexpr const char* kStandardOutput = "-";
constexpr mode_t kNewFileMode = 0666;  // before the umask
constexpr mode_t kPermissionBits = 07777;
constexpr int kTemporaryNameAttempts = 100;

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The name stays in the destination's directory because rename() cannot cross file systems. For
// "out/a.gif", process 4711, counter 0 and random value 1a2b3c4d it is
// "out/.a.gif.4711.0.1a2b3c4d.tmp".
std::string temporaryNameBeside(const std::filesystem::path& destination) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x.tmp", static_cast<long>(::getpid()),
                  counter++, static_cast<unsigned>(random()));
    const std::filesystem::path name = "." + destination.filename().string() + suffix;
    return (destination.parent_path() / name).string();
}

Outcome<std::pair<host::UniqueFileDescriptor, std::string>> createTemporaryBeside(
    const std::filesystem::path& destination, std::optional<mode_t> keepMode) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string temporary = temporaryNameBeside(destination);
        // O_EXCL makes creation fail when the name exists, so another file is never overwritten;
        // that case alone is retried under a new name.
        host::UniqueFileDescriptor descriptor(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
        if (!descriptor.isOpen() && errno == EEXIST) continue;
        if (!descriptor.isOpen()) {
            return writeFailure(destination.string(),
                                systemReason("cannot create a file in its directory"));
        }
        // The umask has already reduced the mode given to open(), so a replaced file's exact
        // permissions are set afterwards. A new file keeps the reduced mode: 0666 under umask 022
        // gives 0644.
        if (keepMode) ::fchmod(descriptor.get(), *keepMode);
        return std::make_pair(std::move(descriptor), std::move(temporary));
    }
    return writeFailure(destination.string(), "cannot find a free temporary name beside it");
}

}  // namespace

OutputDestination::OutputDestination(std::string path, host::UniqueFileDescriptor descriptor,
                                     std::string temporaryPath, std::string finalPath)
    : path_(std::move(path)),
      descriptor_(std::move(descriptor)),
      temporaryPath_(std::move(temporaryPath)),
      finalPath_(std::move(finalPath)) {}

OutputDestination::OutputDestination(OutputDestination&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::move(other.descriptor_)),
      temporaryPath_(std::exchange(other.temporaryPath_, std::string())),
      finalPath_(std::move(other.finalPath_)) {}

OutputDestination::~OutputDestination() {
    // Still set here only when commit() was not reached or failed, so an unfinished export leaves
    // the old file untouched.
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

Outcome<OutputDestination> OutputDestination::open(const std::string& path) {
    if (path == kStandardOutput) {
        // A duplicate, so that commit() can close it and see write errors while the process's own
        // standard output stays open.
        host::UniqueFileDescriptor descriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        if (!descriptor.isOpen()) return writeFailure(path, systemReason("cannot write"));
        return OutputDestination("standard output", std::move(descriptor), {}, {});
    }
    struct stat status {};
    std::optional<mode_t> existingMode;
    std::filesystem::path finalPath = path;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return writeFailure(path, "is a directory");
        // Devices and pipes must be written in place; a rename would put a regular file where they
        // were.
        if (!S_ISREG(status.st_mode)) {
            host::UniqueFileDescriptor descriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
            if (!descriptor.isOpen()) return writeFailure(path, systemReason("cannot open"));
            return OutputDestination(path, std::move(descriptor), {}, {});
        }
        existingMode = status.st_mode & kPermissionBits;
        // Replace the file a symbolic link points to, not the link.
        std::error_code error;
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error) finalPath = target;
    } else if (errno != ENOENT) {
        return writeFailure(path, systemReason("cannot write"));
    }
    auto temporary = createTemporaryBeside(finalPath, existingMode);
    if (!temporary.ok()) {
        Failure failure = temporary.failure();
        // The helper names the resolved target; the user is told the path they gave.
        failure.subject = path;
        return failure;
    }
    return OutputDestination(path, std::move(temporary.value().first),
                             std::move(temporary.value().second), finalPath.string());
}

std::optional<Failure> OutputDestination::commit() {
    if (temporaryPath_.empty()) {
        if (::close(descriptor_.release()) != 0)
            return writeFailure(path_, systemReason("cannot write"));
        return std::nullopt;
    }
    // Closing comes before the rename because close() can report a delayed write error, and the
    // old file must survive that.
    if (::close(descriptor_.release()) != 0)
        return writeFailure(path_, systemReason("cannot write"));
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        return writeFailure(path_, systemReason("cannot replace"));
    }
    // The temporary name no longer exists, so the destructor must not try to unlink it.
    temporaryPath_.clear();
    return std::nullopt;
}

}  // namespace cli
