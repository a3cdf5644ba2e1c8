#pragma once

#include <cstdint>
#include <memory>

#include "host/OutputStream.hpp"

namespace lzw {

// Packs variable-width codes least significant bit first into bytes and the
// bytes into GIF data sub-blocks of at most 255 bytes.
class CodeBlockPacker {
public:
    static constexpr std::uint8_t kMaxSubBlockSize = 255;
    static constexpr std::uint8_t kBlockTerminator = 0x00;

    // Writes minCodeSize as the first byte of the image data.
    CodeBlockPacker(host::OutputStream& stream, std::uint8_t minCodeSize);
    CodeBlockPacker(const CodeBlockPacker&) = delete;
    CodeBlockPacker& operator=(const CodeBlockPacker&) = delete;
    // Completes the last byte and writes the last sub-block and the
    // terminator.
    ~CodeBlockPacker();

    // `code` must fit in `width` bits and `width` be at most 12.
    void writeCode(std::uint16_t code, std::uint16_t width);

private:
    void flushWholeBytes();
    void flushBlock();

    host::OutputStream& stream;
    std::unique_ptr<std::uint8_t[]> blockBuffer;
    std::uint8_t blockFill = 0;
    std::uint32_t bitAccumulator = 0;
    std::uint16_t bitCount = 0;
};

}  // namespace lzw
