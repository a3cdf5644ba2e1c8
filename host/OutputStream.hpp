#pragma once

#include <cstddef>
#include <cstdint>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Integer format code that selects little-endian 16- and 32-bit writes; any
// other code selects big-endian.
constexpr std::uint16_t kIntegerFormatLittleEndian = 0xFFFF;

// Error words. A word counts as an error when bit 31 is clear and bits 0..29
// are not all zero; bit 30 carries no meaning for that test.
constexpr std::uint32_t kStreamErrorNone = 0;
constexpr std::uint32_t kStreamErrorWriteFailed = 0x0000'0001;
constexpr std::uint32_t kStreamErrorDiskFull = 0x0000'0002;
constexpr std::uint32_t kStreamErrorBrokenPipe = 0x0000'0003;

bool isStreamError(std::uint32_t errorWord);

// The host's byte output stream. Concrete streams supply the byte sink; the
// integer byte order and the sticky error word live here, so every sink
// behaves the same. Once an error is recorded, further writes are dropped.
class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    virtual ~OutputStream();

    void writeByte(std::uint8_t value);
    void writeUInt16(std::uint16_t value);
    void writeUInt32(std::uint32_t value);
    void writeBlock(const void* bytes, std::size_t length);

    void setIntegerFormat(std::uint16_t code);
    std::uint16_t integerFormat() const { return integerFormat_; }

    // Moves the write position forward; the skipped bytes are part of the
    // output and read as zero.
    void seekRelative(std::size_t count);

    std::uint32_t error() const { return error_; }
    // Records an error word; the first error sticks.
    void setError(std::uint32_t errorWord);

    // Bytes accepted so far (including skipped bytes).
    std::uint64_t position() const { return position_; }

protected:
    // Appends bytes to the sink; returns an error word (kStreamErrorNone on
    // success).
    virtual std::uint32_t putBytes(const std::uint8_t* bytes, std::size_t length) = 0;
    virtual std::uint32_t putZeros(std::size_t count);

private:
    void put(const std::uint8_t* bytes, std::size_t length);

    std::uint32_t error_ = kStreamErrorNone;
    std::uint16_t integerFormat_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace host
#pragma GCC visibility pop
