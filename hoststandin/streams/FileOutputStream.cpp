/*
 * Collects small writes in a fixed-size buffer and passes them to the descriptor when the next
 * block would not fit, or on flush. Both routes go through writeOut, which counts delivered bytes
 * and turns errno values into stream error words. The descriptor must stay open until the stream
 * is destroyed, since the destructor flushes.
 */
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

FileOutputStream::FileOutputStream(int fileDescriptor, StopRequest stopRequested)
    : fileDescriptor_(fileDescriptor), stopRequested_(stopRequested) {
    buffer_.reserve(kBufferCapacity);
}

FileOutputStream::~FileOutputStream() {
    // The result is lost here; call flush first to learn whether the last bytes went out.
    flush();
}

bool FileOutputStream::flush() {
    if (!isStreamError(error()) && !buffer_.empty()) {
        setError(writeOut(buffer_.data(), buffer_.size()));
    }
    // Cleared after a failure too, so bytes that already went out in part are not sent twice.
    buffer_.clear();
    return !isStreamError(error());
}

std::uint32_t FileOutputStream::putBytes(const std::uint8_t* bytes, std::size_t length) {
    // With 60000 bytes held, 10000 more exceed 65536: the 60000 go out and the 10000 are buffered.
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
    std::size_t written = 0;
    const int error = writeAll(fileDescriptor_, bytes, length, stopRequested_, &written);
    // Counted before the error is examined, so the part of a failed write that went out is
    // included.
    delivered_ += written;
    if (error == 0) return kStreamErrorNone;
    // write(2) takes nothing from a regular file without an error only when
    // nothing can go in.
    return error > 0 ? errorWordFor(error) : kStreamErrorWriteFailed;
}

}  // namespace host
