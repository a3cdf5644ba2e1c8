/*
 * Serialises bytes and integers for derived streams, which supply putBytes and may override
 * putZeros. The write methods funnel through put, which skips the call once an error is set,
 * records the result and advances position_ only on success. Forward seeks do the same with zeros.
 */
#include "OutputStream.hpp"

#include <array>

namespace host {

namespace {
constexpr std::uint32_t kErrorIgnoredBit = 0x8000'0000;
constexpr std::uint32_t kErrorCodeBits = 0x3FFF'FFFF;
}  // namespace

bool isStreamError(std::uint32_t errorWord) {
    // Bit 30 is in neither mask, so on its own it does not make an error.
    return (errorWord & kErrorIgnoredBit) == 0 && (errorWord & kErrorCodeBits) != 0;
}

OutputStream::~OutputStream() = default;

void OutputStream::writeByte(std::uint8_t value) {
    put(&value, 1);
}

void OutputStream::writeUInt16(std::uint16_t value) {
    // Any format code other than little-endian writes the high byte first.
    const bool little = integerFormat_ == kIntegerFormatLittleEndian;
    const std::uint8_t low = value & 0xFF;
    const std::uint8_t high = value >> 8;
    const std::uint8_t bytes[2] = {little ? low : high, little ? high : low};
    put(bytes, sizeof bytes);
}

void OutputStream::writeUInt32(std::uint32_t value) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // 0x12345678 goes out as 78 56 34 12 in little-endian and as 12 34 56 78 otherwise.
        const int shift = integerFormat_ == kIntegerFormatLittleEndian ? 8 * i : 8 * (3 - i);
        bytes[i] = static_cast<std::uint8_t>(value >> shift);
    }
    put(bytes, sizeof bytes);
}

void OutputStream::writeBlock(const void* bytes, std::size_t length) {
    put(static_cast<const std::uint8_t*>(bytes), length);
}

void OutputStream::setIntegerFormat(std::uint16_t code) {
    integerFormat_ = code;
}

void OutputStream::seekRelative(std::size_t count) {
    if (isStreamError(error_) || count == 0) return;
    setError(putZeros(count));
    if (!isStreamError(error_)) position_ += count;
}

void OutputStream::setError(std::uint32_t errorWord) {
    // The first error sticks; a word that does not count as an error can still be replaced.
    if (!isStreamError(error_)) error_ = errorWord;
}

std::uint32_t OutputStream::putZeros(std::size_t count) {
    static constexpr std::array<std::uint8_t, 256> kZeros{};
    while (count > 0) {
        const std::size_t chunk = count < kZeros.size() ? count : kZeros.size();
        // Calls putBytes rather than put, because seekRelative advances position_ once for the
        // whole run. A count of 600 goes out as 256, 256 and 88.
        const std::uint32_t result = putBytes(kZeros.data(), chunk);
        if (isStreamError(result)) return result;
        count -= chunk;
    }
    return kStreamErrorNone;
}

void OutputStream::put(const std::uint8_t* bytes, std::size_t length) {
    if (isStreamError(error_) || length == 0) return;
    setError(putBytes(bytes, length));
    if (!isStreamError(error_)) position_ += length;
}

}  // namespace host
