#include "FileIo.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

namespace host {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
// A read for a few bytes (a format's signature, a header) asks for this
// many: the buffer it grows is zeroed first, and a whole chunk for every
// small input would cost more than the input's reading.
constexpr std::size_t kSmallestRead = 64 << 10;
constexpr int kNothingWritten = -1;
constexpr int kStopped = ECANCELED;
// How long a read waits for data, or a write for room, before asking again
// whether to stop.
constexpr int kStopCheckIntervalMilliseconds = 50;
// What a pipe reported writable takes without blocking: a write of up to
// PIPE_BUF bytes goes in whole or waits whole, and Linux reports a pipe
// writable while a page of it is free.
constexpr std::size_t kPieceTakenAtOnce = PIPE_BUF;

constexpr int kWaitWithoutEnd = -1;

// Waits until the descriptor has something to read (at once for regular
// files) or the caller asks to stop; a signal that interrupts the wait
// makes it ask at once.
bool waitForData(int descriptor, StopRequest stopRequested) {
    pollfd waiting{descriptor, POLLIN, 0};
    while (stopRequested == nullptr || !stopRequested()) {
        const int ready =
            ::poll(&waiting, 1, stopRequested ? kStopCheckIntervalMilliseconds : kWaitWithoutEnd);
        // A failed poll leaves the error to the read.
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
    return false;
}

// Waits until the descriptor has room to write or the caller asks to stop.
bool waitForRoom(int descriptor, StopRequest stopRequested) {
    pollfd waiting{descriptor, POLLOUT, 0};
    while (!stopRequested()) {
        const int ready = ::poll(&waiting, 1, kStopCheckIntervalMilliseconds);
        // A failed poll leaves the error to the write.
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
    return false;
}

// Regular files and block devices take a write without waiting for anyone.
bool waitsForAReader(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISBLK(status.st_mode);
}

// Errors after which reading again may give data: a signal, or a
// non-blocking descriptor whose data another reader took first.
bool isTransient(int error) {
    return error == EINTR || error == EAGAIN;
}

}  // namespace

int writeAll(int descriptor, const void* bytes, std::size_t length, StopRequest stopRequested,
             std::size_t* written) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    const bool inPieces = stopRequested != nullptr && length > 0 && waitsForAReader(descriptor);
    while (length > 0) {
        if (stopRequested != nullptr) {
            if (stopRequested()) return kStopped;
            if (inPieces && !waitForRoom(descriptor, stopRequested)) return kStopped;
        }
        const ssize_t count =
            ::write(descriptor, next, inPieces ? std::min(length, kPieceTakenAtOnce) : length);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return kNothingWritten;
        next += count;
        length -= static_cast<std::size_t>(count);
        if (written != nullptr) *written += static_cast<std::size_t>(count);
    }
    return 0;
}

ReadOutcome readAtLeast(int descriptor, std::size_t size, std::vector<std::uint8_t>& bytes,
                        StopRequest stopRequested) {
    while (bytes.size() < size) {
        if (!waitForData(descriptor, stopRequested)) return ReadOutcome::Stopped;
        const std::size_t filled = bytes.size();
        // Reserved room is used up first, so a vector reserved for a whole
        // file is never reallocated to read its end.
        const std::size_t room = bytes.capacity() - filled;
        const std::size_t missing = std::clamp(size - filled, kSmallestRead, kReadChunk);
        const std::size_t wanted = room > 0 ? std::min(kReadChunk, room) : missing;
        bytes.resize(filled + wanted);
        const ssize_t count = ::read(descriptor, bytes.data() + filled, wanted);
        const int error = errno;
        bytes.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count == 0) break;
        if (count < 0 && !isTransient(error)) {
            errno = error;
            return ReadOutcome::Failed;
        }
    }
    return ReadOutcome::Complete;
}

ReadOutcome readAll(int descriptor, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                    StopRequest stopRequested) {
    // One byte beyond the limit tells a file that is too large from one that
    // ends exactly there.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::size_t>::max() - 1;
    const std::uint64_t allowed = std::min<std::uint64_t>(maxBytes, kLargest - bytes.size());
    const std::size_t limit = bytes.size() + static_cast<std::size_t>(allowed);
    const ReadOutcome outcome = readAtLeast(descriptor, limit + 1, bytes, stopRequested);
    if (outcome != ReadOutcome::Complete) return outcome;
    return bytes.size() > limit ? ReadOutcome::TooLarge : ReadOutcome::Complete;
}

}  // namespace host
