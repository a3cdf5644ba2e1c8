#pragma once

#include <cstdint>
#include <cstring>

#include "OutputStream.hpp"

namespace lzw {

// Packs variable-width codes least significant bit first into bytes and the
// bytes into GIF data sub-blocks of at most 255 bytes.
class CodeBlockPacker {
public:
    static constexpr std::uint8_t kMaxSubBlockSize = 255;
    static constexpr std::uint8_t kBlockTerminator = 0x00;

    // The packer's running state as plain values. A caller that writes many
    // codes in a row copies it into a local (`state`), appends with
    // `appendCode` and hands it back (`setState`), so that accumulator and
    // fill count stay in registers instead of being reloaded per code.
    struct State {
        // Up to 31 pending bits between calls; 32 more fit while appending.
        std::uint64_t bitAccumulator;
        std::uint32_t bitCount;
        std::uint32_t blockFill;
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
        State current = state();
        appendCode(current, code, width);
        setState(current);
    }

    State state() const { return {bitAccumulator, bitCount, blockFill}; }
    void setState(const State& current) {
        bitAccumulator = static_cast<std::uint32_t>(current.bitAccumulator);
        bitCount = static_cast<std::uint16_t>(current.bitCount);
        blockFill = static_cast<std::uint8_t>(current.blockFill);
    }

    // writeCode on state held by the caller. Bytes leave the accumulator
    // four at a time, as soon as 32 bits are pending.
    void appendCode(State& current, std::uint32_t code, std::uint32_t width) {
        current.bitAccumulator |= static_cast<std::uint64_t>(code) << current.bitCount;
        current.bitCount += width;
        if (current.bitCount >= kWordBits) flushWord(current);
    }

    // appendCode without a branch on whether the code completes a word: the
    // low word is stored at the fill position after every code, and the
    // fill moves on by a word only when the word is complete (the next store
    // rewrites an incomplete one). Where look-ups hit and miss at random,
    // a predictor finds no pattern in that branch, and it was mispredicted
    // on about a third of the codes; where nearly every index ends a string
    // the pattern repeats, the branch is predicted, and appendCode costs
    // less.
    void appendCodeUnpredictable(State& current, std::uint32_t code, std::uint32_t width) {
        current.bitAccumulator |= static_cast<std::uint64_t>(code) << current.bitCount;
        current.bitCount += width;
        const auto word = static_cast<std::uint32_t>(current.bitAccumulator);
        std::memcpy(blockBuffer + kLengthSlot + current.blockFill, &word, sizeof word);
        // At most 31 bits are pending before a code of at most 12, so this
        // bit alone says whether a word is complete.
        const std::uint32_t completed = current.bitCount & kWordBits;
        current.bitAccumulator >>= completed;
        current.bitCount -= completed;
        current.blockFill += completed / kBitsPerByte;
        if (current.blockFill >= kMaxSubBlockSize) {
            current.blockFill = sendFullBlock(current.blockFill);
        }
    }

private:
    static constexpr std::uint32_t kWordBits = 32;
    static constexpr std::uint32_t kWordBytes = 4;
    static constexpr std::uint32_t kBitsPerByte = 8;
    // blockBuffer keeps one byte in front of the data for the sub-block's
    // length, so that a sub-block leaves in one block write, and room for a
    // word stored at a full block's end. It is part of the packer, one
    // allocation less per stream; no byte is read before it is written.
    static constexpr std::uint32_t kLengthSlot = 1;
    static constexpr std::uint32_t kBufferSize = kLengthSlot + kMaxSubBlockSize + kWordBytes;

    void flushWord(State& current) {
        if (current.blockFill + kWordBytes <= kMaxSubBlockSize) {
            std::uint8_t* const data = blockBuffer + kLengthSlot + current.blockFill;
            const auto word = static_cast<std::uint32_t>(current.bitAccumulator);
            data[0] = static_cast<std::uint8_t>(word);
            data[1] = static_cast<std::uint8_t>(word >> 8);
            data[2] = static_cast<std::uint8_t>(word >> 16);
            data[3] = static_cast<std::uint8_t>(word >> 24);
            current.blockFill += kWordBytes;
            current.bitAccumulator >>= kWordBits;
            current.bitCount -= kWordBits;
        } else {
            current = flushWholeBytes(current);
        }
    }

    // Sends the 255 bytes of a full sub-block and keeps the bytes of the last
    // word that went past it for the next one; returns the new fill.
    std::uint32_t sendFullBlock(std::uint32_t fill);
    // Moves every whole pending byte into the block, sending full blocks.
    // State goes in and out by value so that a caller's copy can stay in
    // registers.
    State flushWholeBytes(State current);
    void flushBlock(std::uint32_t fill);

    host::OutputStream& stream;
    std::uint8_t blockBuffer[kBufferSize];
    std::uint8_t blockFill = 0;
    std::uint32_t bitAccumulator = 0;
    std::uint16_t bitCount = 0;
};

}  // namespace lzw
