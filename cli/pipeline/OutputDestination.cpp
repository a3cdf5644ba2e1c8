#include "OutputDestination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace cli {

namespace {

constexpr const char* kStandardOutput = "-";
constexpr mode_t kNewFileMode = 0666;  // before the umask
constexpr mode_t kPermissionBits = 07777;

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

Failure replacementFailure(const std::string& path) {
    if (errno == EEXIST) return writeFailure(path, "cannot find a free temporary name beside it");
    return writeFailure(path, systemReason("cannot create a file in its directory"));
}

}  // namespace

OutputDestination::OutputDestination(std::string path, host::UniqueFileDescriptor descriptor)
    : path_(std::move(path)), descriptor_(std::move(descriptor)) {}

OutputDestination::OutputDestination(std::string path, host::AtomicFileReplacement replacement)
    : path_(std::move(path)), replacement_(std::move(replacement)) {}

Outcome<OutputDestination> OutputDestination::open(const std::string& path) {
    if (path == kStandardOutput) {
        host::UniqueFileDescriptor descriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        if (!descriptor.isOpen()) return writeFailure(path, systemReason("cannot write"));
        return OutputDestination("standard output", std::move(descriptor));
    }
    struct stat status {};
    std::optional<mode_t> existingMode;
    std::filesystem::path finalPath = path;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return writeFailure(path, "is a directory");
        if (!S_ISREG(status.st_mode)) {
            host::UniqueFileDescriptor descriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
            if (!descriptor.isOpen()) return writeFailure(path, systemReason("cannot open"));
            return OutputDestination(path, std::move(descriptor));
        }
        existingMode = status.st_mode & kPermissionBits;
        // Replace the file a symbolic link points to, not the link.
        std::error_code error;
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error) finalPath = target;
    } else if (errno != ENOENT) {
        return writeFailure(path, systemReason("cannot write"));
    }
    std::optional<host::AtomicFileReplacement> replacement =
        host::AtomicFileReplacement::create(finalPath, kNewFileMode);
    if (!replacement) return replacementFailure(path);
    if (existingMode) ::fchmod(replacement->fileDescriptor(), *existingMode);
    return OutputDestination(path, std::move(*replacement));
}

std::optional<Failure> OutputDestination::commit() {
    if (!replacement_) {
        if (::close(descriptor_.release()) != 0)
            return writeFailure(path_, systemReason("cannot write"));
        return std::nullopt;
    }
    switch (replacement_->commit()) {
        case host::AtomicFileReplacement::CommitStep::Close:
            return writeFailure(path_, systemReason("cannot write"));
        case host::AtomicFileReplacement::CommitStep::Rename:
            return writeFailure(path_, systemReason("cannot replace"));
        case host::AtomicFileReplacement::CommitStep::Done:
            break;
    }
    return std::nullopt;
}

}  // namespace cli
