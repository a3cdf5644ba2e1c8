#pragma once

#include <cstdint>
#include <vector>

#include "ImageDataEncoders.hpp"

namespace lzw::benchmark {

struct EncoderTiming {
    double megabytesPerSecond = 0;
    std::size_t imageDataBytes = 0;
    bool ok = false;
};

// Encodes the buffer repeatedly (at least five times and for about a
// second) and reports the median speed in megabytes of indices per second.
EncoderTiming timeEncoder(Encoder encoder, const IndexBuffer& buffer);

}  // namespace lzw::benchmark
