#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Outcome.hpp"
#include "UniqueFileDescriptor.hpp"

namespace cli {

// A temporary file of the temporary directory (TMPDIR, else /tmp) that has
// no name from the moment it exists: it holds what is read twice or kept
// for later (a pipe's bytes, frames for the filter) outside memory, and
// nothing of it can be left behind, however the program ends.
class SpoolFile {
public:
    static Outcome<SpoolFile> create();

    // Appends the bytes; false with errno set when they cannot all go.
    bool append(const void* bytes, std::size_t size);
    // Reads `size` bytes from `offset` on; false when they are not all there.
    bool readAt(std::uint64_t offset, void* bytes, std::size_t size) const;
    std::uint64_t size() const { return size_; }

private:
    explicit SpoolFile(host::UniqueFileDescriptor descriptor)
        : descriptor_(std::move(descriptor)) {}

    host::UniqueFileDescriptor descriptor_;
    std::uint64_t size_ = 0;
};

}  // namespace cli
