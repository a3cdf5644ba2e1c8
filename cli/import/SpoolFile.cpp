#include "SpoolFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "FileIo.hpp"

namespace cli {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// O_TMPFILE makes the file without a name; where the file system cannot,
// a named one is removed at once.
int nameless(const std::filesystem::path& directory) {
    const int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnly);
    if (descriptor >= 0) return descriptor;
    std::string name = (directory / "gifexport-spool-XXXXXX").string();
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

}  // namespace

Outcome<SpoolFile> SpoolFile::create() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) directory = "/tmp";
    const int descriptor = nameless(directory);
    if (descriptor < 0) {
        return Failure{kExitFailure,
                       {},
                       "cannot make a temporary file in " + directory.string() + ": " +
                           std::strerror(errno) + " (see TMPDIR)"};
    }
    return SpoolFile(host::UniqueFileDescriptor(descriptor));
}

bool SpoolFile::append(const void* bytes, std::size_t size) {
    // Only appends write the file and reads name their offset, so the
    // descriptor's own offset stays at its end.
    std::size_t written = 0;
    const int status = host::writeAll(descriptor_.get(), bytes, size, nullptr, &written);
    size_ += written;
    if (status > 0) errno = status;
    return status == 0;
}

bool SpoolFile::readAt(std::uint64_t offset, void* bytes, std::size_t size) const {
    auto* next = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t got = ::pread(descriptor_.get(), next, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        next += got;
        size -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

}  // namespace cli
