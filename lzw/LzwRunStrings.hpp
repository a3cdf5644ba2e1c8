#pragma once

#include <cstdint>
#include <memory>

namespace lzw {

// The codes of the strings that repeat one index: v, vv, vvv and so on up to
// the longest one the table holds for v. Flat graphics and documents spend
// most of their indices in such runs; with these codes at hand the encoder
// jumps over a run to the string that matches it, instead of looking up one
// child per index.
//
// The first kDirectLength strings of each index are kept by length (256
// values x 256 lengths x 2 bytes = 128 KiB); a longer one is reached from
// there through the string table.
class LzwRunStrings {
public:
    static constexpr std::uint32_t kDirectLength = 256;

    LzwRunStrings();

    // After a start or a clear: each root is the only run string of its index.
    void reset(std::uint32_t valueCount);

    // Length of the longest run string of the index that the string table
    // holds; childOf(code, value) finds a child there, or 0 for none.
    // Strings added since the last call are followed from the longest known
    // one, so each costs one look-up in all.
    template <typename ChildOf>
    std::uint32_t longest(std::uint32_t value, const ChildOf& childOf) {
        std::uint32_t length = longestLength[value];
        std::uint32_t tail = longestCode[value];
        for (std::uint32_t longer = childOf(tail, value); longer != kNoChild;
             longer = childOf(tail, value)) {
            tail = longer;
            if (++length <= kDirectLength) {
                codes[value * kDirectLength + length - 1] = static_cast<std::uint16_t>(tail);
            }
        }
        longestLength[value] = static_cast<std::uint16_t>(length);
        longestCode[value] = static_cast<std::uint16_t>(tail);
        return length;
    }

    // Code of the run string of `length` copies of the index; length must be
    // 1 to longest(value).
    template <typename ChildOf>
    std::uint32_t code(std::uint32_t value, std::uint32_t length, const ChildOf& childOf) const {
        if (length <= kDirectLength) return codes[value * kDirectLength + length - 1];
        std::uint32_t found = codes[value * kDirectLength + kDirectLength - 1];
        for (std::uint32_t at = kDirectLength; at < length; ++at) found = childOf(found, value);
        return found;
    }

private:
    static constexpr std::uint32_t kMaxValues = 256;
    // Code 0 is a root, never a child.
    static constexpr std::uint32_t kNoChild = 0;

    std::unique_ptr<std::uint16_t[]> codes;
    std::unique_ptr<std::uint16_t[]> longestCode;
    std::unique_ptr<std::uint16_t[]> longestLength;
};

}  // namespace lzw
