#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One block of a GIF file after its header (GIF89a, section 15 onwards).
struct GifBlock {
    enum class Kind { Extension, Image, Trailer, Truncated };
    Kind kind = Kind::Truncated;
    // Where the block's introducer lies in the file.
    std::size_t offset = 0;
    // The extension label, for extensions.
    std::uint8_t label = 0;
    // The identifier and authentication code of an application extension
    // ("NETSCAPE2.0").
    std::string applicationId;
};

// The blocks of a GIF file in order, after the logical screen descriptor and
// global colour table. Walking stops after a block the file ends within
// (Truncated) or at a byte that starts no block (also Truncated).
std::vector<GifBlock> gifBlocks(const std::vector<std::uint8_t>& bytes);
