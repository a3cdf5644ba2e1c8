#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport {

// Closes the file and ends the reader giflib was given.
struct GifFileCloser {
    void operator()(GifFileType* gif) const;
};
using GifFileHandle = std::unique_ptr<GifFileType, GifFileCloser>;

// giflib's reading of the file's head (signature and logical screen), or
// null when giflib rejects it. The bytes must outlive the handle.
GifFileHandle openGif(const std::vector<std::uint8_t>& bytes);

// The whole file read by giflib's DGifSlurp, or null when giflib rejects it.
GifFileHandle slurpGif(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
