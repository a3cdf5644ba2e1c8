/*
 * Reads a whole file or standard input into memory under a byte limit, turning each problem into a
 * bad-input failure that names the path.
 */
#include "InputFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileIo.hpp"
#include "UniqueFileDescriptor.hpp"

namespace cli {

namespace {

// Room for the end-of-file read beyond a regular file's size.
constexpr std::size_t kReadChunk = 1 << 20;

constexpr const char* kStandardInput = "-";

// "-" is standard input, read like a pipe.
int openInput(const std::string& path) {
    // Duplicated so that the descriptor can be owned and closed like that of an opened file, while
    // standard input itself stays open.
    if (path == kStandardInput) return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Reads errno, so it must be called before anything else can overwrite it.
Failure systemFailure(const std::string& path, const char* what) {
    return badInput(path, std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Outcome<std::vector<std::uint8_t>> readInputFile(const std::string& path, std::uint64_t maxBytes) {
    host::UniqueFileDescriptor file(openInput(path));
    if (!file.isOpen()) return systemFailure(path, "cannot open");
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return systemFailure(path, "cannot read");
    if (S_ISDIR(status.st_mode)) return badInput(path, "is a directory, not an image");
    std::vector<std::uint8_t> bytes;
    // The size only serves to reserve memory. Pipes report no useful size, and a file over the
    // limit is not worth reserving for; the limit itself is applied while reading.
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= maxBytes) {
        bytes.reserve(static_cast<std::size_t>(status.st_size) + kReadChunk);
    }
    switch (host::readAll(file.get(), maxBytes, bytes)) {
        case host::ReadOutcome::TooLarge:
            return badInput(path, "the file is larger than any image within the pixel budget");
        case host::ReadOutcome::Failed:
            return systemFailure(path, "cannot read");
        case host::ReadOutcome::Complete:
            break;
    }
    if (bytes.empty()) return badInput(path, "the file is empty");
    return bytes;
}

}  // namespace cli
