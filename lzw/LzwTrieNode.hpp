#pragma once

#include <cstdint>

namespace lzw {

// One entry of the LZW string table: the string of its parent followed by
// `value`. Children hang off `firstChild`, newest first, linked by `brother`.
//
// The links are table indices, not pointers: at 8 bytes a node, the whole
// table of 4,096 nodes takes 32 KB and stays in the level-1 data cache, and
// walking a child list is a chain of dependent loads, so their latency is
// what the encoder's speed comes down to on noisy images.
struct LzwTrieNode {
    // Index 0 is a root node, which is never a child, so it marks "no node".
    static constexpr std::uint16_t kNone = 0;

    std::uint16_t brother;
    std::uint16_t firstChild;
    std::uint16_t code;
    std::uint16_t value;
};

}  // namespace lzw
