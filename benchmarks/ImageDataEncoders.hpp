#pragma once

#include <cstdint>
#include <vector>

#include "IndexCorpora.hpp"

namespace lzw::benchmark {

enum class Encoder { Ours, Giflib, Cgif };

inline constexpr Encoder kEncoders[] = {Encoder::Ours, Encoder::Giflib, Encoder::Cgif};

const char* encoderName(Encoder encoder);

// Encodes the buffer as 8-bit image data into `out` (emptied first; its
// capacity is kept, so repeated runs do not measure reallocation). Ours
// writes the image data alone and takes the rows one by one, as the frame
// writer hands them over; giflib takes them one EGifPutLine each; cgif takes
// the whole frame and writes a complete GIF with a 256-entry palette, as
// does giflib. Returns false when the library reports an error.
bool encodeFrame(Encoder encoder, const IndexBuffer& buffer, std::vector<std::uint8_t>& out);

// The size of the image data (size byte, sub-blocks, terminator) in what
// encodeFrame wrote.
std::size_t imageDataSize(Encoder encoder, const std::vector<std::uint8_t>& out);

}  // namespace lzw::benchmark
