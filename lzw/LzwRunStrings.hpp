#pragma once

#include <cstdint>

namespace lzw {

// The codes of the strings that repeat one index: v, vv, vvv and so on up to
// the longest one the table holds for v. Flat graphics and documents spend
// most of their indices in such runs; with these codes at hand the encoder
// jumps over a run to the string that matches it, instead of looking up one
// child per index.
//
// Besides the longest string of each index, those of 2 to kStoredLengths + 1
// copies are kept by length (256 values x 128 lengths x 2 bytes = 64 KiB,
// written only as strings are found, so a frame without runs touches none
// of it); a longer one is reached from there through the string table.
class LzwRunStrings {
public:
    static constexpr std::uint32_t kStoredLengths = 128;
    // What childOf returns for no child. Code 0 is a root, never a child.
    static constexpr std::uint32_t kNoChild = 0;

    // After a start or a clear: each index is its only run string. Set for
    // every byte value, so that an index above the stream's pixel width
    // finds only codes of the table.
    void reset();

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
            ++length;
            if (length - kFirstStoredLength < kStoredLengths) {
                storedCode(value, length) = static_cast<std::uint16_t>(tail);
            }
        }
        longestLength[value] = static_cast<std::uint16_t>(length);
        longestCode[value] = static_cast<std::uint16_t>(tail);
        return length;
    }

    // Code of the run string of `length` copies of the index; length must be
    // 1 to longest(value).
    template <typename ChildOf>
    std::uint32_t code(std::uint32_t value, std::uint32_t length, const ChildOf& childOf) {
        if (length == 1) return value;
        if (length == longestLength[value]) return longestCode[value];
        if (length - kFirstStoredLength < kStoredLengths) return storedCode(value, length);
        constexpr std::uint32_t kLongestStored = kFirstStoredLength + kStoredLengths - 1;
        std::uint32_t found = storedCode(value, kLongestStored);
        for (std::uint32_t at = kLongestStored; at < length; ++at) found = childOf(found, value);
        return found;
    }

private:
    static constexpr std::uint32_t kMaxValues = 256;
    static constexpr std::uint32_t kFirstStoredLength = 2;

    std::uint16_t& storedCode(std::uint32_t value, std::uint32_t length) {
        return codes[value * kStoredLengths + length - kFirstStoredLength];
    }

    // In the object itself, one allocation per encoder; nothing is read
    // before reset or a store sets it.
    std::uint16_t codes[kMaxValues * kStoredLengths];
    std::uint16_t longestCode[kMaxValues];
    std::uint16_t longestLength[kMaxValues];
};

}  // namespace lzw
