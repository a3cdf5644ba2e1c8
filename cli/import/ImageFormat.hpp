#pragma once

#include <cstdint>
#include <vector>

namespace cli {

enum class ImageFormat {
    Unknown,
    Png,
    Gif,
    Jpeg,
};

// Recognises the format by the file's first bytes.
ImageFormat sniffImageFormat(const std::vector<std::uint8_t>& bytes);

}  // namespace cli
