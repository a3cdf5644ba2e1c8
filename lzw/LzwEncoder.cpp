#include "lzw/LzwEncoder.hpp"

#include <algorithm>

namespace lzw {

namespace {
constexpr std::uint16_t kMinDataSize = 2;
// Indices are bytes, and GIF decoders accept no larger minimum code size; a
// larger one would also leave no room in the table for a single string.
constexpr std::uint16_t kMaxDataSize = 8;
}  // namespace

LzwEncoder::~LzwEncoder() {
    finish();
}

void LzwEncoder::start(host::OutputStream& stream, std::uint16_t pixelBits) {
    if (packer) return;
    dataSize = std::clamp(pixelBits, kMinDataSize, kMaxDataSize);
    clearCode = static_cast<std::uint16_t>(1U << dataSize);
    endCode = clearCode + 1;
    tableSize = clearCode + 2;
    codeWidth = dataSize + 1;
    packer = std::make_unique<CodeBlockPacker>(stream, static_cast<std::uint8_t>(dataSize));
    table = std::make_unique<LzwChildTable>(clearCode, tableSize);
    prefix = kNoPrefix;
    packer->writeCode(clearCode, codeWidth);
}

void LzwEncoder::compress(const std::uint8_t* bytes, std::uint32_t count) {
    if (!packer || count == 0) return;
    const std::uint8_t* next = bytes;
    const std::uint8_t* const end = bytes + count;
    if (prefix == kNoPrefix) prefix = *next++;

    // The whole match and packer state in locals for the loop; written back
    // once at the end of the call.
    std::uint16_t* const children = table->slots();
    std::uint32_t* const slotOfCode = table->slotsByCode();
    CodeBlockPacker& codes = *packer;
    CodeBlockPacker::State bits = codes.state();
    std::uint32_t current = prefix;
    std::uint32_t width = codeWidth;
    std::uint32_t nextCode = tableSize;

    // Widening the codes, preparing more of the table and a full table all
    // happen at a code to assign; one comparison per miss finds the next.
    const auto nextEventCode = [&] {
        return std::min(1U << width, static_cast<std::uint32_t>(table->readyCodes()));
    };
    std::uint32_t eventCode = nextEventCode();

    while (next != end) {
        const std::uint8_t value = *next++;
        const std::uint32_t slot = LzwChildTable::slot(current, value);
        const std::uint32_t child = children[slot];
        if (child != LzwChildTable::kNoChild) {
            current = child;
            continue;
        }
        codes.appendCode(bits, current, width);
        current = value;
        if (nextCode == eventCode) {
            if (nextCode == kTableCapacity) {
                // Table full: a clear code at 12 bits instead of widening.
                codes.appendCode(bits, clearCode, width);
                table->clear(endCode + 1U, nextCode);
                width = dataSize + 1;
                nextCode = endCode + 1;
                eventCode = nextEventCode();
                continue;
            }
            if (nextCode == 1U << width) ++width;
            if (nextCode == table->readyCodes()) table->prepareMoreCodes();
            eventCode = nextEventCode();
        }
        children[slot] = static_cast<std::uint16_t>(nextCode);
        slotOfCode[nextCode++] = slot;
    }

    codes.setState(bits);
    prefix = static_cast<std::uint16_t>(current);
    codeWidth = static_cast<std::uint16_t>(width);
    tableSize = static_cast<std::uint16_t>(nextCode);
}

void LzwEncoder::finish() {
    if (!packer) return;
    if (prefix != kNoPrefix) packer->writeCode(prefix, codeWidth);
    // A decoder widens when its own next free code reaches 2^width; after the
    // last data code it has caught up with tableSize, so it reads the end code
    // one bit wider than the data codes in that case.
    const bool decoderWidens = tableSize == 1U << codeWidth && codeWidth < kMaxCodeWidth;
    packer->writeCode(endCode, decoderWidens ? codeWidth + 1 : codeWidth);
    table.reset();
    packer.reset();
    prefix = kNoPrefix;
}

}  // namespace lzw
