/*
 * Opens and closes the packed data and handles what the inline appending leaves over: pending bits
 * near a block's end, and full sub-blocks, sent with their length in front.
 */
#include "CodeBlockPacker.hpp"

namespace lzw {

namespace {
// Enough zero bits to complete any partial byte; the surplus is dropped.
constexpr std::uint16_t kPadBits = 7;
}  // namespace

CodeBlockPacker::CodeBlockPacker(host::OutputStream& stream, std::uint8_t minCodeSize)
    : stream(stream) {
    stream.writeByte(minCodeSize);
}

CodeBlockPacker::~CodeBlockPacker() {
    State current = state();
    // With 3 bits pending, 7 more make 10: one byte goes out and 2 zeros are dropped. With none
    // pending, no byte is added.
    appendCode(current, 0, kPadBits);
    current = flushWholeBytes(current);
    flushBlock(current.blockFill);
    stream.writeByte(kBlockTerminator);
}

CodeBlockPacker::State CodeBlockPacker::flushWholeBytes(State current) {
    std::uint8_t* const data = blockBuffer + kLengthSlot;
    while (current.bitCount >= 8) {
        // Tested before storing, so a block of exactly 255 bytes waits for the next byte or the
        // destructor.
        if (current.blockFill == kMaxSubBlockSize) {
            flushBlock(current.blockFill);
            current.blockFill = 0;
        }
        data[current.blockFill++] = static_cast<std::uint8_t>(current.bitAccumulator);
        current.bitAccumulator >>= 8;
        current.bitCount -= 8;
    }
    return current;
}

std::uint32_t CodeBlockPacker::sendFullBlock(std::uint32_t fill) {
    flushBlock(kMaxSubBlockSize);
    std::uint8_t* const data = blockBuffer + kLengthSlot;
    // A word stored at fill 253 ends at 257, so 2 bytes move to the front.
    const std::uint32_t past = fill - kMaxSubBlockSize;
    std::memmove(data, data + kMaxSubBlockSize, past);
    return past;
}

void CodeBlockPacker::flushBlock(std::uint32_t fill) {
    // A length of zero would read as the terminator and end the data early.
    if (fill == 0) return;
    blockBuffer[0] = static_cast<std::uint8_t>(fill);
    stream.writeBlock(blockBuffer, kLengthSlot + fill);
}

}  // namespace lzw
