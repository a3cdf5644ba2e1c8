#include "LzwEncoder.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace lzw {

namespace {
constexpr std::uint16_t kMinDataSize = 2;
// Indices are bytes, and GIF decoders accept no larger minimum code size; a
// larger one would also leave no room in the table for a single string.
constexpr std::uint16_t kMaxDataSize = giflimits::kMaxColorBits;
constexpr std::uint32_t kByteValueMax = 0xFF;

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
// A miss on v is followed by a jump only when this many more v follow, one
// word of indices. Shorter runs are left to ordinary look-ups, which cost
// less than measuring the run and jumping: photographs reduced without
// dithering are full of runs of three to seven, and with a jump from three
// on they spent a fifth of their time in it.
constexpr std::ptrdiff_t kShortRun = sizeof(std::uint64_t);

// Fewer indices a code than this (5 per 4), as on noise, and nearly every
// index ends a string: whether a code completes a word of the packer then
// repeats in a pattern that the branch predictor learns.
constexpr std::uint64_t kMissesMostlyIndices = 5;
constexpr std::uint64_t kMissesMostlyCodes = 4;

// The first index from `from` on that differs from value, or limit. Whole
// words are compared while they match; the word holding the end is searched
// byte by byte, which leaves byte order out of it.
const std::uint8_t* endOfRun(const std::uint8_t* from, const std::uint8_t* limit,
                             std::uint8_t value) {
    const std::uint64_t repeated = kEveryByte * value;
    while (limit - from >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        if (word != repeated) break;
        from += sizeof word;
    }
    while (from != limit && *from == value) ++from;
    return from;
}

struct RunMatch {
    std::uint32_t code;
    const std::uint8_t* next;
};

// A run of value follows a miss on value: as many of its indices as the run
// strings reach are matched in one step; the index after them is looked up
// as usual. Kept out of the encoding loops, which need their registers more.
template <typename ChildOf>
[[gnu::noinline]] RunMatch matchRun(LzwRunStrings& runs, const ChildOf& childOf, std::uint8_t value,
                                    const std::uint8_t* next, const std::uint8_t* end) {
    const auto reach = static_cast<std::size_t>(runs.longest(value, childOf) - 1);
    const std::uint8_t* const limit =
        static_cast<std::size_t>(end - next) < reach ? end : next + reach;
    const std::uint8_t* const stop = endOfRun(next, limit, value);
    return {runs.code(value, 1 + static_cast<std::uint32_t>(stop - next), childOf), stop};
}

// A miss on value starts a run worth a jump: the next word of indices all
// repeat it. At least a word of indices must follow.
bool runFollows(const std::uint8_t* next, std::uint8_t value) {
    std::uint64_t word;
    std::memcpy(&word, next, sizeof word);
    return word == kEveryByte * value;
}

// Where a call's indices leave too few after a miss for a run worth a jump.
// The encoding loops run in two copies, the first up to here with the run
// check after a miss, the second without it: so neither asks whether a
// whole word follows, a branch that each row's last indices would
// mispredict.
const std::uint8_t* runsEnd(const std::uint8_t* next, const std::uint8_t* end) {
    return end - next > kShortRun ? end - kShortRun : next;
}
}  // namespace

LzwEncoder::~LzwEncoder() {
    finish();
}

void LzwEncoder::start(host::OutputStream& stream, std::uint16_t pixelBits) {
    if (packer) return;
    dataSize = std::clamp(pixelBits, kMinDataSize, kMaxDataSize);
    clearCode = static_cast<std::uint16_t>(1U << dataSize);
    endCode = clearCode + 1;
    tableSize = clearCode + 2;
    codeWidth = dataSize + 1;
    packer = std::make_unique<CodeBlockPacker>(stream, static_cast<std::uint8_t>(dataSize));
    // Not make_unique, which would zero nodes and slots that are set before
    // they are read.
    firstTable.reset(new LzwFirstTable);  // NOLINT(modernize-make-unique)
    // Only the roots need empty child lists now. Those of every byte value
    // get one, so that an index above the pixel width finds only nodes of
    // the table.
    // Whole nodes, which are stored a vector at a time, rather than the two
    // fields read.
    std::fill(firstTable->nodes, firstTable->nodes + kByteValueMax + 1,
              LzwTrieNode{LzwTrieNode::kNone, LzwTrieNode::kNone, 0, LzwTrieNode::kNoValue});
    std::fill(std::begin(firstTable->rootChildBits), std::end(firstTable->rootChildBits), 0);
    // Not make_unique, which would zero the 64 KiB of stored run codes.
    runs.reset(new LzwRunStrings);  // NOLINT(modernize-make-unique)
    runs->reset();
    prefix = kNoPrefix;
    packer->writeCode(clearCode, codeWidth);
}

void LzwEncoder::compress(const std::uint8_t* bytes, std::uint32_t count) {
    if (!packer || count == 0) return;
    const std::uint8_t* next = bytes;
    const std::uint8_t* const end = bytes + count;
    if (prefix == kNoPrefix) prefix = *next++;
    if (!table) next = compressInTrie(next, end);
    if (table) compressInDirectTable(next, end);
}

const std::uint8_t* LzwEncoder::compressInTrie(const std::uint8_t* next,
                                               const std::uint8_t* const end) {
    // The whole match and packer state in locals for the loop; written back
    // once at the end.
    LzwFirstTable& first = *firstTable;
    LzwTrieNode* const nodes = first.nodes;
    CodeBlockPacker& codes = *packer;
    CodeBlockPacker::State bits = codes.state();
    std::uint32_t current = prefix;
    std::uint32_t width = codeWidth;
    std::uint32_t nextCode = tableSize;
    const std::uint32_t roots = clearCode;
    bool full = false;
    // The code at which the codes widen, or the table is full at 12 bits.
    std::uint32_t widthLimit = 1U << width;

    const auto childOf = [&first, nodes, roots](std::uint32_t code,
                                                std::uint32_t value) -> std::uint32_t {
        if (code < roots) {
            return first.hasRootChild(code, value) ? first.rootChild(code, value)
                                                   : LzwTrieNode::kNone;
        }
        const LzwTrieNode& node = nodes[code];
        if (node.firstValue == value) return node.firstChild;
        if (node.firstChild == LzwTrieNode::kNone) return LzwTrieNode::kNone;
        std::uint32_t child = nodes[node.firstChild].nextSibling;
        while (child != LzwTrieNode::kNone && nodes[child].value != value) {
            child = nodes[child].nextSibling;
        }
        return child;
    };

    // Matches up to stop, looking for runs after a miss only in the first
    // copy (see runsEnd); false when the table is full.
    const auto matchUpTo = [&](const std::uint8_t* const stop, auto lookForRuns) {
        while (next < stop) {
            const std::uint8_t value = *next++;
            const std::uint32_t child = childOf(current, value);
            if (child != LzwTrieNode::kNone) {
                current = child;
                continue;
            }
            codes.appendCode(bits, current, width);
            const std::uint32_t parent = current;
            current = value;
            if (nextCode == widthLimit) {
                if (nextCode == giflimits::kMaxCodes) {
                    // Table full: a clear code at 12 bits instead of widening.
                    codes.appendCode(bits, clearCode, width);
                    return false;
                }
                ++width;
                widthLimit = 1U << width;
            }
            // A root's children are found only through its slots, never
            // through a child list: a root parent leaves the trie's lists
            // alone. Its new child has no children yet and is in no list.
            if (parent < roots) {
                first.rootBit(parent, value) |= std::uint64_t{1}
                                                << (value % LzwFirstTable::kBitsPerWord);
                first.rootChild(parent, value) = static_cast<std::uint16_t>(nextCode);
                nodes[nextCode] = LzwTrieNode{LzwTrieNode::kNone, LzwTrieNode::kNone, value,
                                              LzwTrieNode::kNoValue};
            } else {
                nodes[nextCode] = LzwTrieNode{nodes[parent].firstChild, LzwTrieNode::kNone, value,
                                              LzwTrieNode::kNoValue};
                nodes[parent].firstChild = static_cast<std::uint16_t>(nextCode);
                nodes[parent].firstValue = value;
            }
            ++nextCode;
            if (decltype(lookForRuns)::value && runFollows(next, value)) {
                const RunMatch run = matchRun(*runs, childOf, value, next, end);
                current = run.code;
                next = run.next;
            }
        }
        return true;
    };
    full = !(matchUpTo(runsEnd(next, end), std::true_type{}) && matchUpTo(end, std::false_type{}));

    codes.setState(bits);
    prefix = static_cast<std::uint16_t>(current);
    codeWidth = static_cast<std::uint16_t>(width);
    tableSize = static_cast<std::uint16_t>(nextCode);
    if (full) startNextTable();
    return next;
}

void LzwEncoder::compressInDirectTable(const std::uint8_t* next, const std::uint8_t* const end) {
    LzwChildTable& links = *table;
    const auto childOf = [&links](std::uint32_t code, std::uint32_t value) -> std::uint32_t {
        const std::uint32_t slot = LzwChildTable::slot(code, value);
        return links.hasChild(slot) ? links.child(slot) : LzwRunStrings::kNoChild;
    };
    CodeBlockPacker& codes = *packer;
    CodeBlockPacker::State bits = codes.state();
    std::uint32_t current = prefix;
    std::uint32_t width = codeWidth;
    std::uint32_t nextCode = tableSize;
    // The code at which the codes widen; 4,096 at 12 bits, where the table
    // is full instead.
    std::uint32_t widthLimit = 1U << width;

    const std::uint8_t* const begin = next;
    const std::uint32_t firstCode = nextCode;
    // With the codes assigned since firstCode, those of the tables this call
    // has cleared tell how many indices a code the call has taken.
    std::uint32_t codesBeforeClears = 0;

    // As in the first table's loop, runs are looked for only in the first
    // copy. Codes are packed without a branch on a completed word where
    // look-ups hit often enough to make that branch unpredictable.
    const auto matchUpTo = [&](const std::uint8_t* const stop, auto lookForRuns,
                               auto hitsUnpredictable) {
        while (next < stop) {
            const std::uint8_t value = *next++;
            const std::uint32_t slot = LzwChildTable::slot(current, value);
            const std::uint64_t word = links.bitWord(slot);
            if (LzwChildTable::hasChild(word, slot)) {
                current = links.child(slot);
                continue;
            }
            // The child is set before the code is packed, and before the
            // table is known to be full (a child of code 4,096 is then set,
            // and cleared with the table), so that slot and word need not
            // be kept through the packing: with them kept, the packer's
            // accumulator went to the stack, and noise ran 7 to 13 % slower.
            links.setChild(slot, nextCode, word);
            if (decltype(hitsUnpredictable)::value) {
                codes.appendCodeUnpredictable(bits, current, width);
            } else {
                codes.appendCode(bits, current, width);
            }
            current = value;
            if (nextCode == widthLimit) {
                if (nextCode == giflimits::kMaxCodes) {
                    // Table full: a clear code at 12 bits instead of widening.
                    codes.appendCode(bits, clearCode, width);
                    startNextTable();
                    codesBeforeClears += nextCode - tableSize;
                    width = codeWidth;
                    nextCode = tableSize;
                    widthLimit = 1U << width;
                    continue;
                }
                ++width;
                widthLimit = 1U << width;
            }
            ++nextCode;
            if (decltype(lookForRuns)::value && runFollows(next, value)) {
                const RunMatch run = matchRun(*runs, childOf, value, next, end);
                current = run.code;
                next = run.next;
            }
        }
    };
    if (missesMostly) {
        matchUpTo(runsEnd(next, end), std::true_type{}, std::false_type{});
        matchUpTo(end, std::false_type{}, std::false_type{});
    } else {
        matchUpTo(runsEnd(next, end), std::true_type{}, std::true_type{});
        matchUpTo(end, std::false_type{}, std::true_type{});
    }
    // The next call packs as this one's indices per code suggest.
    const std::uint64_t codesAssigned = std::uint64_t{codesBeforeClears} + nextCode - firstCode;
    missesMostly = static_cast<std::uint64_t>(end - begin) * kMissesMostlyCodes <
                   codesAssigned * kMissesMostlyIndices;

    codes.setState(bits);
    prefix = static_cast<std::uint16_t>(current);
    codeWidth = static_cast<std::uint16_t>(width);
    tableSize = static_cast<std::uint16_t>(nextCode);
}

void LzwEncoder::startNextTable() {
    if (table) {
        // With the child that the full table's last miss set.
        table->clear(endCode + 1U, giflimits::kMaxCodes + 1U);
    } else {
        table = std::make_unique<LzwChildTable>();
        firstTable.reset();
    }
    runs->reset();
    codeWidth = dataSize + 1;
    tableSize = endCode + 1;
}

void LzwEncoder::finish() {
    if (!packer) return;
    if (prefix != kNoPrefix) packer->writeCode(prefix, codeWidth);
    // A decoder widens when its own next free code reaches 2^width; after the
    // last data code it has caught up with tableSize, so it reads the end code
    // one bit wider than the data codes in that case.
    const bool decoderWidens = tableSize == 1U << codeWidth && codeWidth < giflimits::kMaxCodeWidth;
    packer->writeCode(endCode, decoderWidens ? codeWidth + 1 : codeWidth);
    firstTable.reset();
    table.reset();
    runs.reset();
    packer.reset();
    prefix = kNoPrefix;
}

}  // namespace lzw
