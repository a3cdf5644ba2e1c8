#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzw::benchmark {

// One frame of 8-bit palette indices.
struct IndexBuffer {
    std::string name;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> indices;

    const std::uint8_t* row(std::uint32_t y) const {
        return indices.data() + static_cast<std::size_t>(y) * width;
    }
};

// The generated corpora, 4096 x 2048 (8.4 megapixels) each: uniform noise, a
// dithered smooth photo-like gradient, flat graphics and a four-colour text
// page.
std::vector<IndexBuffer> generatedCorpora();

// A small frame, as an animation's sprites and changed regions are, cut from
// the middle of each corpus. Per-frame costs (the encoder's tables, the
// peers' file framing) weigh here as they do in such animations.
std::vector<IndexBuffer> smallFrames(const std::vector<IndexBuffer>& corpora);

}  // namespace lzw::benchmark
