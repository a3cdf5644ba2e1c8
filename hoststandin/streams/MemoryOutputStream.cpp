/*
 * Appends to a vector up to a capacity limit.
 */
#include "MemoryOutputStream.hpp"

namespace host {

std::uint32_t MemoryOutputStream::putBytes(const std::uint8_t* bytes, std::size_t length) {
    // Checked before appending, so a write goes in whole or not at all: at limit 10 with 8 held, 2
    // bytes fit and 3 are refused.
    if (bytes_.size() + length > capacityLimit_) return kStreamErrorDiskFull;
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return kStreamErrorNone;
}

std::uint32_t MemoryOutputStream::putZeros(std::size_t count) {
    if (bytes_.size() + count > capacityLimit_) return kStreamErrorDiskFull;
    bytes_.resize(bytes_.size() + count, 0);
    return kStreamErrorNone;
}

}  // namespace host
