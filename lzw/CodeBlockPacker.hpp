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

    // The pending code bits as plain values. A caller that writes many codes
    // in a row copies them into locals (`pendingBits`), appends with
    // `appendCode` and hands them back (`setPendingBits`), so that the
    // accumulator lives in registers instead of being reloaded per code.
    struct PendingBits {
        std::uint32_t bitAccumulator;
        std::uint32_t bitCount;
    };

    // Writes minCodeSize as the first byte of the image data.
    CodeBlockPacker(host::OutputStream& stream, std::uint8_t minCodeSize);
    CodeBlockPacker(const CodeBlockPacker&) = delete;
    CodeBlockPacker& operator=(const CodeBlockPacker&) = delete;
    // Completes the last byte and writes the last sub-block and the
    // terminator.
    ~CodeBlockPacker();

    // `code` must fit in `width` bits and `width` be at most 12.
    void writeCode(std::uint16_t code, std::uint16_t width) {
        PendingBits bits = pendingBits();
        appendCode(bits, code, width);
        setPendingBits(bits);
    }

    PendingBits pendingBits() const { return {bitAccumulator, bitCount}; }
    void setPendingBits(PendingBits bits) {
        bitAccumulator = bits.bitAccumulator;
        bitCount = static_cast<std::uint16_t>(bits.bitCount);
    }

    // writeCode on bits held by the caller. Whole bytes leave the
    // accumulator only when the code would not fit into its 32 bits.
    void appendCode(PendingBits& bits, std::uint32_t code, std::uint32_t width) {
        if (bits.bitCount + width > kAccumulatorBits) flushWholeBytes(bits);
        bits.bitAccumulator |= code << bits.bitCount;
        bits.bitCount += width;
    }

private:
    static constexpr std::uint32_t kAccumulatorBits = 32;

    void flushWholeBytes(PendingBits& bits) {
        // The fill count and the buffer pointer in locals: stores through a
        // byte pointer may alias any member, which would force reloads.
        std::uint8_t* const data = blockBuffer.get() + kLengthSlot;
        std::uint32_t fill = blockFill;
        while (bits.bitCount >= 8) {
            if (fill == kMaxSubBlockSize) {
                blockFill = kMaxSubBlockSize;
                flushBlock();
                fill = 0;
            }
            data[fill++] = static_cast<std::uint8_t>(bits.bitAccumulator);
            bits.bitAccumulator >>= 8;
            bits.bitCount -= 8;
        }
        blockFill = static_cast<std::uint8_t>(fill);
    }
    void flushBlock();

    // blockBuffer keeps one byte in front of the data for the sub-block's
    // length, so that a sub-block leaves in one block write.
    static constexpr std::uint32_t kLengthSlot = 1;

    host::OutputStream& stream;
    std::unique_ptr<std::uint8_t[]> blockBuffer;
    std::uint8_t blockFill = 0;
    std::uint32_t bitAccumulator = 0;
    std::uint16_t bitCount = 0;
};

}  // namespace lzw
