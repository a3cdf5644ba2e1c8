#pragma once

#include <cstdint>
#include <vector>

#include "LzwEncoder.hpp"
#include "MemoryOutputStream.hpp"

namespace lzw::test {

// Encodes the indices as one code stream, fed to compress in calls of the
// given lengths (any remainder goes in one last call).
inline std::vector<std::uint8_t> encodeImageData(const std::vector<std::uint8_t>& indices,
                                                 std::uint16_t pixelBits,
                                                 const std::vector<std::size_t>& callLengths = {}) {
    host::MemoryOutputStream stream;
    LzwEncoder encoder;
    encoder.start(stream, pixelBits);
    std::size_t offset = 0;
    for (const std::size_t length : callLengths) {
        encoder.compress(indices.data() + offset, static_cast<std::uint32_t>(length));
        offset += length;
    }
    encoder.compress(indices.data() + offset, static_cast<std::uint32_t>(indices.size() - offset));
    encoder.finish();
    return stream.bytes();
}

}  // namespace lzw::test
