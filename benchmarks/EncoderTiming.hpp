#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ImageDataEncoders.hpp"

namespace lzw::benchmark {

struct EncoderTiming {
    double megabytesPerSecond = 0;
    std::size_t imageDataBytes = 0;
    bool ok = false;
};

// Encodes the buffer with every encoder in turn, round after round (at least
// five rounds and about half a second of timed runs), and reports each
// encoder's median speed in megabytes of indices per second. Taking turns
// puts the peers under the same load of a shared machine, which moves single
// runs by a third; each timed run follows an untimed one of the same encoder.
// An encoder that fails is left out of the rounds.
std::map<Encoder, EncoderTiming> timeEncoders(const IndexBuffer& buffer);

}  // namespace lzw::benchmark
