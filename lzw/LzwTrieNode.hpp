#pragma once

#include <cstdint>

namespace lzw {

// One entry of the LZW string table: the string of its parent followed by
// `value`. Children hang off `firstChild`, newest first, linked by `brother`.
struct LzwTrieNode {
    LzwTrieNode* brother;
    LzwTrieNode* firstChild;
    std::uint16_t code;
    std::uint16_t value;
};

}  // namespace lzw
