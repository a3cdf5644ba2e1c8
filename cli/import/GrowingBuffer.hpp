#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

// Decoded pixel bytes, stored as they arrive, for an image whose header
// claims `expectedBytes` in all. Memory grows with what was decoded, not
// with what the header claims: a short file that claims a huge image fails
// having allocated little. Capacity doubles from a small start and jumps to
// the whole claimed size once an eighth of it has arrived, so a complete
// image is held in exactly its size, and reaching it copies at most a
// quarter of it.
class GrowingBuffer {
public:
    explicit GrowingBuffer(std::size_t expectedBytes);

    // `count` zeroed bytes at the end; valid until the next append.
    std::uint8_t* append(std::size_t count);

    std::size_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }

    // The bytes appended so far, leaving the buffer empty.
    std::vector<std::uint8_t> release();

private:
    void growFor(std::size_t neededBytes);

    std::size_t expectedBytes_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace cli
