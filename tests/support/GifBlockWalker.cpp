/*
 * Splits a GIF file into its blocks by following lengths alone, without decoding any pixels.
 * gifBlocks steps over the header and global colour table, then reads one introducer at a time and
 * moves a shared position past that block, leaving the data to skipSubBlocks. A block counts as
 * Truncated until its end has been found.
 */
#include "GifBlockWalker.hpp"

namespace {

constexpr std::size_t kHeaderSize = 13;  // signature and logical screen descriptor
constexpr std::size_t kScreenFieldsOffset = 10;
constexpr std::size_t kImageDescriptorSize = 9;  // after the separator
constexpr std::size_t kImageFieldsOffset = 8;    // after the separator
constexpr std::size_t kApplicationIdSize = 11;
constexpr std::uint8_t kColorTableFlag = 0x80;
constexpr std::uint8_t kColorTableSizeBits = 0x07;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kApplicationLabel = 0xFF;

std::size_t colorTableSize(std::uint8_t fields) {
    // The low three bits hold n for a table of 2^(n+1) entries of 3 bytes: 0x80 gives 6 bytes,
    // 0x87 gives 768.
    return (fields & kColorTableFlag) ? 3u << ((fields & kColorTableSizeBits) + 1) : 0;
}

// Walks the data sub-blocks starting at `position`; false when the file ends
// before their terminator.
bool skipSubBlocks(const std::vector<std::uint8_t>& bytes, std::size_t& position) {
    while (position < bytes.size()) {
        const std::size_t length = bytes[position++];
        if (length == 0) return true;
        // This may carry the position past the end of the file. The loop test then fails and the
        // block is reported as unterminated.
        position += length;
    }
    return false;
}

}  // namespace

std::vector<GifBlock> gifBlocks(const std::vector<std::uint8_t>& bytes) {
    std::vector<GifBlock> blocks;
    if (bytes.size() < kHeaderSize) return {GifBlock{}};
    std::size_t position = kHeaderSize + colorTableSize(bytes[kScreenFieldsOffset]);
    while (position < bytes.size()) {
        GifBlock block;
        block.offset = position;
        const std::uint8_t introducer = bytes[position++];
        if (introducer == kTrailer) {
            block.kind = GifBlock::Kind::Trailer;
        } else if (introducer == kExtensionIntroducer && position < bytes.size()) {
            block.label = bytes[position++];
            // The position stays on the length byte here, because skipSubBlocks walks the
            // identifier again as the first sub-block.
            if (block.label == kApplicationLabel &&
                position + 1 + kApplicationIdSize <= bytes.size() &&
                bytes[position] == kApplicationIdSize) {
                block.applicationId.assign(bytes.begin() + position + 1,
                                           bytes.begin() + position + 1 + kApplicationIdSize);
            }
            if (skipSubBlocks(bytes, position)) block.kind = GifBlock::Kind::Extension;
        } else if (introducer == kImageSeparator &&
                   position + kImageDescriptorSize <= bytes.size()) {
            // The descriptor, the local colour table and the LZW minimum code size.
            position +=
                kImageDescriptorSize + colorTableSize(bytes[position + kImageFieldsOffset]) + 1;
            if (position <= bytes.size() && skipSubBlocks(bytes, position)) {
                block.kind = GifBlock::Kind::Image;
            }
        }
        // A trailer does not end the walk, so bytes after it show up as further blocks. A caller
        // that finds the trailer last knows that nothing follows it.
        blocks.push_back(block);
        // Without a known end for this block there is no place to look for the next one.
        if (block.kind == GifBlock::Kind::Truncated) break;
    }
    return blocks;
}
