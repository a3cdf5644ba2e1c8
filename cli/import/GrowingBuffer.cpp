#include "GrowingBuffer.hpp"

#include <algorithm>
#include <utility>

namespace cli {

namespace {

constexpr std::size_t kFirstCapacity = std::size_t{1} << 20;
constexpr std::size_t kGrowthFactor = 2;
// Once the next capacity would reach this fraction of the claimed size, the
// claimed size is allocated outright.
constexpr std::size_t kFullSizeFraction = 4;

}  // namespace

GrowingBuffer::GrowingBuffer(std::size_t expectedBytes) : expectedBytes_(expectedBytes) {}

std::uint8_t* GrowingBuffer::append(std::size_t count) {
    const std::size_t offset = bytes_.size();
    if (offset + count > bytes_.capacity()) growFor(offset + count);
    bytes_.resize(offset + count);
    return bytes_.data() + offset;
}

void GrowingBuffer::growFor(std::size_t neededBytes) {
    std::size_t capacity = std::max({neededBytes, kFirstCapacity, bytes_.size() * kGrowthFactor});
    if (capacity >= expectedBytes_ / kFullSizeFraction) capacity = expectedBytes_;
    bytes_.reserve(std::max(capacity, neededBytes));
}

std::vector<std::uint8_t> GrowingBuffer::release() {
    return std::exchange(bytes_, {});
}

}  // namespace cli
