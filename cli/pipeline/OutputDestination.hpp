#pragma once

#include <optional>
#include <string>

#include "AtomicFileReplacement.hpp"
#include "Outcome.hpp"
#include "UniqueFileDescriptor.hpp"

namespace cli {

// Where an export writes. A regular file, or a path that does not exist yet,
// is written through a temporary file in the same directory that replaces
// the destination only when commit() succeeds; until then an existing file
// stays as it was, and a destination that is not committed leaves nothing
// behind. Anything else (a device, a pipe, "-" for standard output) is
// written directly.
//
// A file the user could not write is not replaced unless asked: for root,
// whom every access check lets through, that is a file without any write
// bit, as rm and mv take it. A replaced file keeps its mode and, where the
// user may give them, its owner and group.
//
// Opening a pipe waits for its reader, and a signal that asks for
// cancellation ends the wait with the cancellation's failure.
class OutputDestination {
public:
    enum class WriteProtected { Refuse, Replace };

    static Outcome<OutputDestination> open(const std::string& path,
                                           WriteProtected writeProtected = WriteProtected::Refuse);

    OutputDestination(OutputDestination&& other) noexcept = default;
    OutputDestination& operator=(OutputDestination&&) = delete;
    ~OutputDestination() = default;

    int fileDescriptor() const {
        return replacement_ ? replacement_->fileDescriptor() : descriptor_.get();
    }
    const std::string& path() const { return path_; }
    // Whether the bytes written reach the destination at once (a pipe, a
    // device, standard output), rather than only on commit().
    bool writesDirectly() const { return !replacement_; }

    // Makes what was written the destination's content. The stream on the
    // descriptor must have been flushed.
    std::optional<Failure> commit();

private:
    OutputDestination(std::string path, host::UniqueFileDescriptor descriptor);
    OutputDestination(std::string path, host::AtomicFileReplacement replacement);

    std::string path_;
    // One of the two: the destination written directly, or its replacement.
    host::UniqueFileDescriptor descriptor_;
    std::optional<host::AtomicFileReplacement> replacement_;
};

}  // namespace cli
