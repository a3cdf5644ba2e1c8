#pragma once

#include <cstdint>
#include <memory>

#include "host/OutputStream.hpp"
#include "lzw/CodeBlockPacker.hpp"
#include "lzw/LzwChildTable.hpp"
#include "lzw/LzwRunStrings.hpp"

namespace lzw {

// GIF table-based image data: LZW codes of 3 to 12 bits with clear and end
// codes, written as sub-blocks into the stream. start, then any number of
// compress calls (rows leave no trace in the code stream), then finish.
class LzwEncoder {
public:
    static constexpr std::uint16_t kTableCapacity = 4096;
    static constexpr std::uint16_t kMaxCodeWidth = 12;

    LzwEncoder() = default;
    LzwEncoder(const LzwEncoder&) = delete;
    LzwEncoder& operator=(const LzwEncoder&) = delete;
    ~LzwEncoder();

    // Does nothing when already started. pixelBits is taken as 2 when
    // smaller and as 8 when larger.
    void start(host::OutputStream& stream, std::uint16_t pixelBits);
    // Every index must be below 2^max(pixelBits, 2). Does nothing unless
    // started.
    void compress(const std::uint8_t* bytes, std::uint32_t count);
    // Does nothing unless started.
    void finish();

private:
    static constexpr std::uint16_t kNoPrefix = 0xFFFF;

    std::unique_ptr<CodeBlockPacker> packer;
    std::unique_ptr<LzwChildTable> table;
    std::unique_ptr<LzwRunStrings> runs;
    // Code of the longest string matched so far; kNoPrefix before the first
    // index.
    std::uint16_t prefix = kNoPrefix;
    std::uint16_t dataSize = 0;
    std::uint16_t clearCode = 0;
    std::uint16_t endCode = 0;
    std::uint16_t tableSize = 0;
    std::uint16_t codeWidth = 0;
};

}  // namespace lzw
