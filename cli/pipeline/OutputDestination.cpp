#include "OutputDestination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "Cancellation.hpp"

namespace cli {

namespace {

constexpr const char* kStandardOutput = "-";
constexpr mode_t kNewFileMode = 0666;  // before the umask
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr uid_t kRoot = 0;
// How often a pipe without a reader is tried again, and cancellation asked.
constexpr std::chrono::milliseconds kReaderCheckInterval{50};

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

Failure replacementFailure(const std::string& path) {
    if (errno == EEXIST) return writeFailure(path, "cannot find a free temporary name beside it");
    return writeFailure(path, systemReason("cannot create a file in its directory"));
}

Failure cancelledWhileOpening(const std::string& path) {
    return Failure{cancellationExitStatus(), path, "cancelled while opening, nothing written"};
}

// A FIFO without a reader is opened without blocking, and again until a
// reader comes: an open(2) blocked in this thread would not see a signal
// that another thread of the program received. The descriptor is made
// blocking once open, since the writes wait for the reader themselves.
Outcome<host::UniqueFileDescriptor> openFifo(const std::string& path) {
    while (!cancellationRequested()) {
        host::UniqueFileDescriptor descriptor(
            ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (descriptor.isOpen()) {
            const int flags = ::fcntl(descriptor.get(), F_GETFL);
            if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
                return writeFailure(path, systemReason("cannot open"));
            }
            return descriptor;
        }
        if (errno != ENXIO && errno != EINTR)
            return writeFailure(path, systemReason("cannot open"));
        std::this_thread::sleep_for(kReaderCheckInterval);
    }
    return cancelledWhileOpening(path);
}

// A device or another file that is neither regular nor a FIFO: its open(2)
// may block too, and a signal interrupting it cancels.
Outcome<host::UniqueFileDescriptor> openOther(const std::string& path) {
    while (!cancellationRequested()) {
        host::UniqueFileDescriptor descriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        if (descriptor.isOpen()) return descriptor;
        if (errno != EINTR) return writeFailure(path, systemReason("cannot open"));
    }
    return cancelledWhileOpening(path);
}

bool isWriteProtected(const std::string& path, const struct stat& status) {
    if (::geteuid() == kRoot) return (status.st_mode & kWriteBits) == 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

Failure writeProtectedFailure(const std::string& path, const struct stat& status) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o",
                  static_cast<unsigned>(status.st_mode & kPermissionBits));
    return writeFailure(path, std::string("is write-protected (mode ") + mode +
                                  "), not replaced; --force replaces it");
}

// The replacement takes the replaced file's owner and group where the user
// may give them (root, or a group the user is in), then its mode: a change of
// owner clears the set-user-ID and set-group-ID bits, so the mode comes last.
void keepOwnerAndMode(int descriptor, const struct stat& replaced) {
    struct stat created {};
    if (::fstat(descriptor, &created) == 0 &&
        (created.st_uid != replaced.st_uid || created.st_gid != replaced.st_gid) &&
        ::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        ::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
    }
    ::fchmod(descriptor, replaced.st_mode & kPermissionBits);
}

}  // namespace

OutputDestination::OutputDestination(std::string path, host::UniqueFileDescriptor descriptor)
    : path_(std::move(path)), descriptor_(std::move(descriptor)) {}

OutputDestination::OutputDestination(std::string path, host::AtomicFileReplacement replacement)
    : path_(std::move(path)), replacement_(std::move(replacement)) {}

Outcome<OutputDestination> OutputDestination::open(const std::string& path,
                                                   WriteProtected writeProtected) {
    if (path == kStandardOutput) {
        host::UniqueFileDescriptor descriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        if (!descriptor.isOpen()) return writeFailure(path, systemReason("cannot write"));
        return OutputDestination("standard output", std::move(descriptor));
    }
    struct stat status {};
    std::optional<struct stat> replaced;
    std::filesystem::path finalPath = path;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return writeFailure(path, "is a directory");
        if (!S_ISREG(status.st_mode)) {
            Outcome<host::UniqueFileDescriptor> descriptor =
                S_ISFIFO(status.st_mode) ? openFifo(path) : openOther(path);
            if (!descriptor.ok()) return descriptor.failure();
            return OutputDestination(path, std::move(descriptor.value()));
        }
        if (writeProtected == WriteProtected::Refuse && isWriteProtected(path, status)) {
            return writeProtectedFailure(path, status);
        }
        replaced = status;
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
    if (replaced) keepOwnerAndMode(replacement->fileDescriptor(), *replaced);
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
