#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzw::test {

struct ReadCode {
    std::uint16_t code;
    std::uint16_t width;
};

struct StrictDecoding {
    // Empty when the image data is well formed.
    std::string error;
    std::vector<std::uint8_t> indices;
    std::vector<ReadCode> codes;
    std::vector<std::size_t> subBlockSizes;
    // Code bits up to and including the end code.
    std::size_t codeBits = 0;
};

// Decodes GIF image data (size byte, sub-blocks, terminator) and insists on
// what a careful encoder produces: a leading clear code, code widths that
// grow when the decoder's next free code reaches 2^width (never past 12), a
// clear code as soon as the table is full, the end code as the last code read
// at the width in force, and nothing after it but zero pad bits within the
// last byte, followed by the terminator as the last byte.
StrictDecoding decodeStrictly(const std::vector<std::uint8_t>& imageData);

}  // namespace lzw::test
