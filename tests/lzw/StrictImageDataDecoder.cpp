/*
 * Decodes GIF image data while rejecting any departure from the expected form, and reports the
 * first one as text, with an empty string meaning success. The sub-blocks are first joined into
 * one run of code bytes, and only if that framing holds are the codes read. Code width and next
 * free code advance in step with the string table, so a code written at the wrong width is read as
 * the decoder would see it. Codes, widths and block sizes are recorded on the way, and stay in the
 * result after an error.
 */
#include "StrictImageDataDecoder.hpp"

#include <array>
#include <optional>

namespace lzw::test {

namespace {

constexpr std::uint16_t kMinDataSize = 2;
constexpr std::uint16_t kMaxDataSize = 8;
constexpr std::uint16_t kMaxCodeWidth = 12;
constexpr std::uint32_t kTableCapacity = 1U << kMaxCodeWidth;
constexpr std::uint8_t kBlockTerminator = 0x00;

class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {}

    // Takes bits from the lowest of each byte upwards, and the first bit read is the lowest of the
    // value. At width 9, the bytes 00 03 02 (hex) give 256, then 257. With too few bits left it
    // returns nothing and does not move.
    std::optional<std::uint16_t> read(std::uint16_t width) {
        if (position + width > bytes.size() * 8) return std::nullopt;
        std::uint16_t value = 0;
        for (std::uint16_t bit = 0; bit < width; ++bit, ++position) {
            const std::uint8_t byte = bytes[position / 8];
            value |= static_cast<std::uint16_t>(((byte >> (position % 8)) & 1U) << bit);
        }
        return value;
    }

    std::size_t bitsRead() const { return position; }
    std::size_t bitsLeft() const { return bytes.size() * 8 - position; }
    bool restIsZero() const {
        for (std::size_t bit = position; bit < bytes.size() * 8; ++bit) {
            if ((bytes[bit / 8] >> (bit % 8)) & 1U) return false;
        }
        return true;
    }

private:
    // Held by reference, so the vector must outlive the reader.
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
};

// The string table as prefix links; entry i stands for the string of
// prefixCode[i] followed by suffix[i].
class StringTable {
public:
    explicit StringTable(std::uint16_t clearCode) : clearCode(clearCode) {}

    std::uint8_t firstByte(std::uint16_t code) const { return first[code]; }

    // The prefix must already be in the table, because its first byte and length are copied on.
    // That spares firstByte a walk down the chain.
    void add(std::uint16_t prefix, std::uint8_t lastByte, std::uint16_t code) {
        prefixCode[code] = prefix;
        suffix[code] = lastByte;
        first[code] = first[prefix];
        length[code] = static_cast<std::uint16_t>(length[prefix] + 1);
    }

    // Needed once per table, not after each clear: later entries start above the end code and
    // never overwrite a root.
    void initRoots() {
        for (std::uint16_t root = 0; root < clearCode; ++root) {
            prefixCode[root] = 0;
            suffix[root] = first[root] = static_cast<std::uint8_t>(root);
            length[root] = 1;
        }
    }

    void append(std::uint16_t code, std::vector<std::uint8_t>& out) const {
        const std::size_t begin = out.size();
        out.resize(begin + length[code]);
        // The links lead from the last byte to the first, so the string is written backwards into
        // space sized beforehand. The test compares before it decrements, so at does not wrap when
        // begin is 0.
        for (std::size_t at = out.size(); at-- > begin;) {
            out[at] = suffix[code];
            code = prefixCode[code];
        }
    }

private:
    std::uint16_t clearCode;
    std::array<std::uint16_t, kTableCapacity> prefixCode{};
    std::array<std::uint8_t, kTableCapacity> suffix{};
    std::array<std::uint8_t, kTableCapacity> first{};
    std::array<std::uint16_t, kTableCapacity> length{};
};

std::string collectSubBlocks(const std::vector<std::uint8_t>& imageData,
                             std::vector<std::uint8_t>& codeBytes, StrictDecoding& result) {
    // Byte 0 is the minimum code size, which decodeStrictly has already checked.
    std::size_t at = 1;
    while (true) {
        if (at >= imageData.size()) return "image data ends without a block terminator";
        const std::uint8_t length = imageData[at++];
        if (length == kBlockTerminator) break;
        if (at + length > imageData.size()) return "sub-block runs past the end of the data";
        codeBytes.insert(codeBytes.end(), imageData.begin() + at, imageData.begin() + at + length);
        result.subBlockSizes.push_back(length);
        at += length;
    }
    if (at != imageData.size()) return "bytes follow the block terminator";
    return {};
}

std::string decodeCodes(std::uint16_t dataSize, const std::vector<std::uint8_t>& codeBytes,
                        StrictDecoding& result) {
    const std::uint16_t clearCode = static_cast<std::uint16_t>(1U << dataSize);
    const std::uint16_t endCode = clearCode + 1;
    StringTable table(clearCode);
    table.initRoots();
    BitReader reader(codeBytes);
    std::uint16_t width = dataSize + 1;
    std::uint32_t nextFree = endCode + 1;
    // No previous code right after a clear.
    bool hasPrevious = false;
    std::uint16_t previous = 0;
    bool first = true;

    while (true) {
        const std::optional<std::uint16_t> code = reader.read(width);
        if (!code) return "code bits end before the end code";
        // Recorded before the checks below, so a rejected code is the last one in the list.
        result.codes.push_back({*code, width});
        if (first && *code != clearCode) return "the code stream does not begin with a clear code";
        first = false;
        // Old entries need no erasing: with nextFree set back, any code beyond it is refused until
        // its entry has been rewritten.
        if (*code == clearCode) {
            width = dataSize + 1;
            nextFree = endCode + 1;
            hasPrevious = false;
            continue;
        }
        if (*code == endCode) break;
        // Placed after the clear and end checks, since those two codes are still allowed when all
        // 4,096 codes are taken.
        if (nextFree == kTableCapacity) return "table full but no clear code follows";
        // There is no previous string to extend yet, so the first code adds no entry and must be a
        // root.
        if (!hasPrevious) {
            if (*code >= clearCode) return "first code after a clear is not a root";
            table.append(*code, result.indices);
            hasPrevious = true;
            previous = *code;
            continue;
        }
        if (*code > nextFree) return "code beyond the next free code";
        // A code equal to nextFree names the entry about to be made: the previous string plus its
        // own first byte. Ten zeros arrive as 0, 258, 259, 260, and the last three are all of this
        // kind, for 1 + 2 + 3 + 4 indices.
        const std::uint8_t firstOfCurrent =
            *code == nextFree ? table.firstByte(previous) : table.firstByte(*code);
        // Must come before append, which may read this very entry.
        table.add(previous, firstOfCurrent, static_cast<std::uint16_t>(nextFree));
        table.append(*code, result.indices);
        ++nextFree;
        // After 255 distinct bytes the 254 new entries bring nextFree from 258 to 512, so the next
        // code is read at 10 bits. At 12 bits the width stays put.
        if (nextFree == 1U << width && width < kMaxCodeWidth) ++width;
        previous = *code;
    }
    result.codeBits = reader.bitsRead();
    // Up to 7 bits may remain to fill the last byte, and they must be zero.
    if (reader.bitsLeft() >= 8) return "whole bytes follow the end code";
    if (!reader.restIsZero()) return "pad bits after the end code are not zero";
    return {};
}

}  // namespace

StrictDecoding decodeStrictly(const std::vector<std::uint8_t>& imageData) {
    StrictDecoding result;
    if (imageData.empty()) {
        result.error = "no minimum code size byte";
        return result;
    }
    const std::uint16_t dataSize = imageData[0];
    if (dataSize < kMinDataSize || dataSize > kMaxDataSize) {
        result.error = "minimum code size outside 2..8";
        return result;
    }
    std::vector<std::uint8_t> codeBytes;
    result.error = collectSubBlocks(imageData, codeBytes, result);
    // Codes are read only from intact framing, so a framing error is not replaced by a later one.
    if (result.error.empty()) result.error = decodeCodes(dataSize, codeBytes, result);
    return result;
}

}  // namespace lzw::test
