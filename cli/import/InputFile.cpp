#include "InputFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Cancellation.hpp"
#include "FileIo.hpp"

namespace cli {

namespace {

constexpr const char* kStandardInput = "-";

// "-" is standard input, read like a pipe. Other inputs are opened
// non-blocking, so that opening a FIFO without a writer does not wait beyond
// the reach of cancellation; reads wait for data instead. Standard input
// stays as it is, since its flags are shared with whoever handed it over;
// reads wait for it in poll all the same.
int openInput(const std::string& path) {
    if (path == kStandardInput) return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

Failure systemFailure(const std::string& path, const char* what) {
    return badInput(path, std::string(what) + ": " + std::strerror(errno));
}

Failure cancelled(const std::string& path) {
    return Failure{cancellationExitStatus(), path, "cancelled while reading, nothing written"};
}

}  // namespace

InputFile::InputFile(std::string path, host::UniqueFileDescriptor descriptor,
                     std::optional<std::uint64_t> regularFileSize)
    : path_(std::move(path)),
      descriptor_(std::move(descriptor)),
      regularFileSize_(regularFileSize) {}

Outcome<InputFile> InputFile::open(const std::string& path) {
    host::UniqueFileDescriptor file(openInput(path));
    if (!file.isOpen()) return systemFailure(path, "cannot open");
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return systemFailure(path, "cannot read");
    if (S_ISDIR(status.st_mode)) return badInput(path, "is a directory, not an image");
    std::optional<std::uint64_t> regularFileSize;
    if (S_ISREG(status.st_mode)) regularFileSize = static_cast<std::uint64_t>(status.st_size);
    return InputFile(path, std::move(file), regularFileSize);
}

Failure InputFile::readFailure() const {
    if (cancellationRequested()) return cancelled(path_);
    return systemFailure(path_, "cannot read");
}

std::optional<Failure> InputFile::readAtLeast(std::size_t size) {
    if (ended_) return std::nullopt;
    switch (host::readAtLeast(descriptor_.get(), size, bytes_, &cancellationRequested)) {
        case host::ReadOutcome::Stopped:
            return cancelled(path_);
        case host::ReadOutcome::Failed:
            return readFailure();
        case host::ReadOutcome::Complete:
        case host::ReadOutcome::TooLarge:
            break;
    }
    ended_ = bytes_.size() < size;
    return std::nullopt;
}

void InputFile::reserveWhole(std::uint64_t maxBytes) {
    // One byte more finds the end without growing the buffer.
    if (regularFileSize_ && *regularFileSize_ <= maxBytes) {
        bytes_.reserve(static_cast<std::size_t>(*regularFileSize_) + 1);
    }
}

std::optional<Failure> InputFile::readRest(std::uint64_t maxBytes,
                                           const std::string& tooLargeReason) {
    if (ended_) return std::nullopt;
    if (regularFileSize_) {
        if (*regularFileSize_ > maxBytes) return badInput(path_, tooLargeReason);
        reserveWhole(maxBytes);
    }
    if (bytes_.size() > maxBytes) return badInput(path_, tooLargeReason);
    switch (host::readAll(descriptor_.get(), maxBytes - bytes_.size(), bytes_,
                          &cancellationRequested)) {
        case host::ReadOutcome::Stopped:
            return cancelled(path_);
        case host::ReadOutcome::Failed:
            return readFailure();
        case host::ReadOutcome::TooLarge:
            return badInput(path_, tooLargeReason);
        case host::ReadOutcome::Complete:
            break;
    }
    ended_ = true;
    return std::nullopt;
}

}  // namespace cli
