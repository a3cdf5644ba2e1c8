#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Asked before every read or write and, while a pipe or device has nothing
// to give or no room to take, a few times a second; true ends the read with
// Stopped, the write with ECANCELED. Null never stops.
using StopRequest = bool (*)();

// Writes all `length` bytes to the descriptor. Returns 0 when everything
// went out, else the errno of the failed write, -1 when write(2) took
// nothing without an error, or ECANCELED when asked to stop. `written`, when
// given, is increased by the bytes that went out. A signal that interrupts a
// write makes it write again, unless asked to stop. With a stop request, a
// pipe, socket or device is written in pieces it takes at once whenever
// poll(2) reports room, so a stalled reader cannot hold the stop up.
// Async-signal-safe: it calls write(2), and with a stop request fstat(2),
// poll(2) and the request.
int writeAll(int descriptor, const void* bytes, std::size_t length,
             StopRequest stopRequested = nullptr, std::size_t* written = nullptr);

enum class ReadOutcome { Complete, TooLarge, Failed, Stopped };

// Appends what the descriptor gives until `bytes` holds at least `size`
// bytes or the file ends (Complete either way), reading again where a
// signal interrupted a read. Each read takes what is there, up to what is
// missing (at least 64 KiB, at most 1 MiB), so a little more than `size` may
// arrive, but a pipe that has given enough is not waited for. Failed, errno set, on an error.
ReadOutcome readAtLeast(int descriptor, std::size_t size, std::vector<std::uint8_t>& bytes,
                        StopRequest stopRequested = nullptr);

// Appends everything the descriptor gives until end of file, filling the
// vector's reserved room before growing it. Stops with TooLarge once more
// than `maxBytes` have been read (pipes and devices
// report no size, so the limit is checked while reading), and with Failed,
// errno set, on an error.
ReadOutcome readAll(int descriptor, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                    StopRequest stopRequested = nullptr);

}  // namespace host
