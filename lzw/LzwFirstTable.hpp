#pragma once

#include <cstdint>

#include "GifFilterContract.hpp"
#include "LzwTrieNode.hpp"

namespace lzw {

// The string table of a stream until its first clear: the trie of child
// lists, and the roots' children by (root, index) with one bit per slot set
// once the child exists. On dithered photographs most look-ups start at a
// root, and both a miss and a hit then cost a load or two; a root's children
// are kept here only, never in the trie's lists.
//
// One allocation of 168 KiB for all three. An encoder per frame gets and
// frees them per frame; glibc gives pages back to the system when the free
// memory at the top of its heap passes twice its largest block freed so far,
// and the next frame then faults them in again (with 8 KiB more of buffers
// per encoder, that made 64x64 frames four times slower). One large block
// instead of a 128 KiB one and two smaller ones leaves more room under that
// bound. Only the 8 KiB of bits are cleared at start; a node is set as its
// code is assigned, a child slot read only once written.
struct LzwFirstTable {
    static constexpr std::uint32_t kMaxValues = 256;
    static constexpr std::uint32_t kBitsPerWord = 64;
    static constexpr std::uint32_t kWordsPerRoot = kMaxValues / kBitsPerWord;

    std::uint64_t& rootBit(std::uint32_t root, std::uint32_t value) {
        return rootChildBits[root * kWordsPerRoot + value / kBitsPerWord];
    }
    bool hasRootChild(std::uint32_t root, std::uint32_t value) {
        return ((rootBit(root, value) >> (value % kBitsPerWord)) & 1U) != 0;
    }
    std::uint16_t& rootChild(std::uint32_t root, std::uint32_t value) {
        return rootChildren[root * kMaxValues + value];
    }

    LzwTrieNode nodes[giflimits::kMaxCodes];
    std::uint64_t rootChildBits[kMaxValues * kWordsPerRoot];
    std::uint16_t rootChildren[kMaxValues * kMaxValues];
};

}  // namespace lzw
