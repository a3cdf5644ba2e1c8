#include "LzwSizeEstimate.hpp"

#include "FilterLzwTable.hpp"

namespace animation {

namespace {

// A hash table at most half full: 8,192 slots for 4,096 strings.
constexpr std::size_t kSlotBits = 13;
constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
constexpr std::uint32_t kEmptySlot = 0xFFFF'FFFF;
constexpr std::size_t kBitsPerByte = 8;
// A slot holds the string's key (a 12-bit prefix code and an 8-bit index)
// above its 12-bit code, so a probe reads one word of a 32 KiB table. No
// slot reads as empty: the last code is assigned before it can be a prefix.
constexpr int kCodeBits = giflimits::kMaxCodeWidth;
constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;
// No string has code 0: it is an index.
constexpr std::uint16_t kNoCode = 0;

// Strings are keyed by their prefix code and last index. Those ending in
// index 0 are looked up directly by their prefix: 0 is the transparent
// index of a masked frame, most of the pixels of one that changes little.
class StringTable {
public:
    StringTable() : slots_(kSlotCount, kEmptySlot), zeroChildren_(giflimits::kMaxCodes, kNoCode) {}

    void clear() {
        slots_.assign(kSlotCount, kEmptySlot);
        zeroChildren_.assign(giflimits::kMaxCodes, kNoCode);
    }

    // The code of the string, or kEmptySlot; slot receives where it would go.
    std::uint32_t find(std::uint32_t key, std::size_t& slot) const {
        slot = (key * 2654435761u) >> (32 - kSlotBits);
        while (slots_[slot] != kEmptySlot) {
            if (slots_[slot] >> kCodeBits == key) return slots_[slot] & kCodeMask;
            slot = (slot + 1) & (kSlotCount - 1);
        }
        return kEmptySlot;
    }
    void insert(std::size_t slot, std::uint32_t key, std::uint16_t code) {
        slots_[slot] = (key << kCodeBits) | code;
    }
    // The code of prefix followed by index 0, or kNoCode.
    std::uint16_t zeroChild(std::uint32_t prefix) const { return zeroChildren_[prefix]; }
    void insertZeroChild(std::uint32_t prefix, std::uint16_t code) { zeroChildren_[prefix] = code; }

private:
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint16_t> zeroChildren_;
};

}  // namespace

std::size_t estimateLzwBytes(const std::vector<std::uint8_t>& indices, int minimumCodeSize) {
    if (indices.empty()) return 0;
    StringTable table;
    const int firstWidth = minimumCodeSize + 1;
    // The clear and end-of-information codes follow the indices.
    const std::uint32_t firstFreeCode = (1u << minimumCodeSize) + 2;
    int width = firstWidth;
    std::uint32_t nextCode = firstFreeCode;
    std::size_t bits = std::size_t(width);  // the clear code first
    std::uint32_t prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint32_t index = indices[i];
        std::size_t slot = 0;
        if (index == 0) {
            const std::uint16_t child = table.zeroChild(prefix);
            if (child != kNoCode) {
                prefix = child;
                continue;
            }
        } else {
            const std::uint32_t found = table.find((prefix << kBitsPerByte) | index, slot);
            if (found != kEmptySlot) {
                prefix = found;
                continue;
            }
        }
        bits += std::size_t(width);
        if (nextCode < giflimits::kMaxCodes) {
            if (index == 0) {
                table.insertZeroChild(prefix, std::uint16_t(nextCode));
            } else {
                table.insert(slot, (prefix << kBitsPerByte) | index, std::uint16_t(nextCode));
            }
            if (nextCode == (1u << width) && width < giflimits::kMaxCodeWidth) ++width;
            ++nextCode;
        } else {
            bits += std::size_t(width);
            table.clear();
            width = firstWidth;
            nextCode = firstFreeCode;
        }
        prefix = index;
    }
    bits += 2 * std::size_t(width);  // the last string and the end code
    return (bits + kBitsPerByte - 1) / kBitsPerByte;
}

}  // namespace animation
