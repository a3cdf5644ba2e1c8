#include "FileIo.hpp"

#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr int kNothingWritten = -1;

}  // namespace

int writeAll(int descriptor, const void* bytes, std::size_t length) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (length > 0) {
        const ssize_t count = ::write(descriptor, next, length);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return kNothingWritten;
        next += count;
        length -= static_cast<std::size_t>(count);
    }
    return 0;
}

ReadOutcome readAll(int descriptor, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes) {
    const std::size_t start = bytes.size();
    while (true) {
        const std::size_t filled = bytes.size();
        if (filled - start > maxBytes) return ReadOutcome::TooLarge;
        bytes.resize(filled + kReadChunk);
        const ssize_t count = ::read(descriptor, bytes.data() + filled, kReadChunk);
        if (count < 0) {
            const int error = errno;
            bytes.resize(filled);
            if (error == EINTR) continue;
            errno = error;
            return ReadOutcome::Failed;
        }
        bytes.resize(filled + static_cast<std::size_t>(count));
        if (count == 0) return ReadOutcome::Complete;
    }
}

}  // namespace host
