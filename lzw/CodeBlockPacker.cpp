#include "lzw/CodeBlockPacker.hpp"

namespace lzw {

namespace {
// Enough zero bits to complete any partial byte; the surplus is dropped.
constexpr std::uint16_t kPadBits = 7;
}  // namespace

CodeBlockPacker::CodeBlockPacker(host::OutputStream& stream, std::uint8_t minCodeSize)
    : stream(stream),
      blockBuffer(std::make_unique<std::uint8_t[]>(kLengthSlot + kMaxSubBlockSize)) {
    stream.writeByte(minCodeSize);
}

CodeBlockPacker::~CodeBlockPacker() {
    writeCode(0, kPadBits);
    PendingBits bits = pendingBits();
    flushWholeBytes(bits);
    flushBlock();
    stream.writeByte(kBlockTerminator);
}

void CodeBlockPacker::flushBlock() {
    if (blockFill == 0) return;
    blockBuffer[0] = blockFill;
    stream.writeBlock(blockBuffer.get(), kLengthSlot + blockFill);
    blockFill = 0;
}

}  // namespace lzw
