#include "FileOutputStream.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t kBufferCapacity = 64 * 1024;

std::uint32_t errorWordFor(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
        case EFBIG:
            return kStreamErrorDiskFull;
        case EPIPE:
            return kStreamErrorBrokenPipe;
        default:
            return kStreamErrorWriteFailed;
    }
}

}  // namespace

FileOutputStream::FileOutputStream(int fileDescriptor) : fileDescriptor_(fileDescriptor) {
    buffer_.reserve(kBufferCapacity);
}

FileOutputStream::~FileOutputStream() {
    flush();
}

bool FileOutputStream::flush() {
    if (!isStreamError(error()) && !buffer_.empty()) {
        setError(writeOut(buffer_.data(), buffer_.size()));
    }
    buffer_.clear();
    return !isStreamError(error());
}

std::uint32_t FileOutputStream::putBytes(const std::uint8_t* bytes, std::size_t length) {
    if (buffer_.size() + length > kBufferCapacity) {
        const std::uint32_t result = writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
        if (isStreamError(result)) return result;
    }
    // Large blocks skip the buffer.
    if (length >= kBufferCapacity) return writeOut(bytes, length);
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    return kStreamErrorNone;
}

std::uint32_t FileOutputStream::writeOut(const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fileDescriptor_, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errorWordFor(errno);
        }
        // write(2) reports 0 for a regular file only when nothing can go in.
        if (written == 0) return kStreamErrorWriteFailed;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return kStreamErrorNone;
}

}  // namespace host
