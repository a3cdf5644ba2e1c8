#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzw::test {

// A frame's palette indices with the frame's shape.
struct IndexImage {
    std::string name;
    std::uint16_t pixelBits;
    std::uint16_t width;
    std::uint16_t height;
    std::vector<std::uint8_t> indices;
};

// Random, structured and edge-case index images: noise at several depths
// (long enough to pass many table clears), long runs, gradients, repeated
// rows, and the short streams whose end code needs the wider width.
const std::vector<IndexImage>& indexCorpus();

std::vector<std::uint8_t> noise(std::size_t count, std::uint16_t pixelBits, std::uint32_t seed);

}  // namespace lzw::test
