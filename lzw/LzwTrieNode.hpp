#pragma once

#include <cstdint>

namespace lzw {

// One entry of the LZW string table while a stream's first table fills: the
// string of its parent followed by `value`. Children hang off `firstChild`,
// newest first, linked by `nextSibling`; a node's code is its index. The
// newest child's index is kept in its parent as `firstValue`, so that a
// look-up that ends there reads one node instead of two, and a node with no
// children answers from its own fields.
//
// The links are table indices, not pointers: at 8 bytes a node, the 4,096
// nodes take 32 KiB, stay in the level-1 data cache, and need no setting up
// beyond the roots' empty child lists, which is what makes them the cheaper
// table for small frames.
struct LzwTrieNode {
    // Index 0 is a root node, which is never a child, so it marks "no node".
    static constexpr std::uint16_t kNone = 0;
    // No index equals it: the firstValue of a node without children.
    static constexpr std::uint16_t kNoValue = 0x100;

    std::uint16_t nextSibling;
    std::uint16_t firstChild;
    std::uint16_t value;
    std::uint16_t firstValue;
};

}  // namespace lzw
