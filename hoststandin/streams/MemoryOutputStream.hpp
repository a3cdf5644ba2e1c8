#pragma once

#include <cstdint>
#include <vector>

#include "OutputStream.hpp"

namespace host {

// An output stream that collects the bytes in memory. A capacity limit makes
// writes beyond it fail with kStreamErrorDiskFull, as a full disk would.
class MemoryOutputStream : public OutputStream {
public:
    MemoryOutputStream() = default;
    explicit MemoryOutputStream(std::uint64_t capacityLimit) : capacityLimit_(capacityLimit) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

protected:
    std::uint32_t putBytes(const std::uint8_t* bytes, std::size_t length) override;
    std::uint32_t putZeros(std::size_t count) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t capacityLimit_ = UINT64_MAX;
};

}  // namespace host
