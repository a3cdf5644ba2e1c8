#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Writes all `length` bytes to the descriptor, writing again where a signal
// interrupted a write. Returns 0 when everything went out, else the errno
// of the failed write, or -1 when write(2) took nothing without an error.
// Async-signal-safe: it calls write(2) only.
int writeAll(int descriptor, const void* bytes, std::size_t length);

enum class ReadOutcome { Complete, TooLarge, Failed };

// Appends everything the descriptor gives until end of file, reading again
// where a signal interrupted a read. Stops with TooLarge once more than
// `maxBytes` have been read (pipes and devices report no size, so the
// limit is checked while reading), and with Failed, errno set, on an error.
ReadOutcome readAll(int descriptor, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes);

}  // namespace host
