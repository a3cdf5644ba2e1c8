#pragma once

#include <cstdint>
#include <vector>

#include "FileIo.hpp"
#include "OutputStream.hpp"

namespace host {

// A buffered output stream on an open file descriptor (a file, a pipe, a
// device). The descriptor is not owned. A failed write sets the error word
// (kStreamErrorDiskFull for ENOSPC/EFBIG, kStreamErrorBrokenPipe for EPIPE,
// kStreamErrorWriteFailed otherwise) and the error sticks. A stop request,
// when given, ends a write that waits (kStreamErrorWriteFailed).
class FileOutputStream : public OutputStream {
public:
    explicit FileOutputStream(int fileDescriptor, StopRequest stopRequested = nullptr);
    // Flushes what is buffered.
    ~FileOutputStream() override;

    // Writes out the buffer; returns false when the stream has an error.
    bool flush();

    // The bytes the descriptor took so far, without those still buffered.
    std::uint64_t bytesDelivered() const { return delivered_; }

protected:
    std::uint32_t putBytes(const std::uint8_t* bytes, std::size_t length) override;

private:
    std::uint32_t writeOut(const std::uint8_t* bytes, std::size_t length);

    int fileDescriptor_;
    StopRequest stopRequested_;
    std::uint64_t delivered_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace host
