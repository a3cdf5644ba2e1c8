/*
 * Reads an image's width and height from its first bytes, without decoding. readImageHeader picks
 * a reader by format: PNG and GIF keep the size at fixed offsets, while JPEG segments have to be
 * walked up to the first frame header. A reader that runs out of bytes answers Incomplete with a
 * bytesNeeded larger than what it was given, so a caller that reads that many and asks again gets
 * further each time. For a JPEG, handing back the resumeAt of that answer lets the walk go on
 * where it stopped.
 */
#include "ImageHeader.hpp"

#include <algorithm>
#include <array>

namespace cli {

namespace {

// PNG: the signature, then the IHDR chunk's length and type, then its width
// and height as big-endian 32-bit numbers.
constexpr std::size_t kPngChunkTypeOffset = 12;
constexpr std::array<std::uint8_t, 4> kPngHeaderChunkType = {'I', 'H', 'D', 'R'};
constexpr std::size_t kPngWidthOffset = 16;
constexpr std::size_t kPngHeightOffset = 20;
constexpr std::size_t kPngHeaderBytes = 24;
constexpr std::uint32_t kPngLargestSide = 0x7FFF'FFFF;

// GIF: the signature, then the logical screen's width and height as
// little-endian 16-bit numbers.
constexpr std::size_t kGifWidthOffset = 6;
constexpr std::size_t kGifHeightOffset = 8;
constexpr std::size_t kGifHeaderBytes = 10;

// JPEG: segments after the start-of-image marker, each a marker byte after
// 0xFF and, except for the standalone markers, a big-endian length that
// counts itself. A start-of-frame segment holds the precision, then the
// height and width as big-endian 16-bit numbers.
constexpr std::size_t kJpegFirstMarkerOffset = 2;
constexpr std::uint8_t kJpegMarkerPrefix = 0xFF;
constexpr std::uint8_t kJpegFirstStartOfFrame = 0xC0;
constexpr std::uint8_t kJpegLastStartOfFrame = 0xCF;
constexpr std::uint8_t kJpegHuffmanTables = 0xC4;
constexpr std::uint8_t kJpegArithmeticExtension = 0xC8;
constexpr std::uint8_t kJpegArithmeticConditioning = 0xCC;
constexpr std::uint8_t kJpegTemporary = 0x01;
constexpr std::uint8_t kJpegFirstRestart = 0xD0;
constexpr std::uint8_t kJpegLastRestart = 0xD7;
constexpr std::uint8_t kJpegEndOfImage = 0xD9;
constexpr std::uint8_t kJpegStartOfScan = 0xDA;
constexpr std::size_t kJpegLengthBytes = 2;
constexpr std::size_t kJpegHeightInFrame = 3;  // after the marker: length, precision
constexpr std::size_t kJpegWidthInFrame = 5;
constexpr std::size_t kJpegFrameSizeBytes = 7;

// Like the two helpers below, this does no bounds check; the readers test the size before they
// call it.
std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

std::uint32_t bigEndian16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 8 | std::uint32_t{bytes[offset + 1]};
}

// The low byte comes first: 80 02 gives 0x0280, or 640.
std::uint32_t littleEndian16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8;
}

// The state stays at its default, Incomplete. A resumeAt of 0 suits the formats whose size is at a
// fixed place, as there is no walk to take up again.
ImageHeader incomplete(std::size_t bytesNeeded, std::size_t resumeAt = 0) {
    ImageHeader header;
    header.bytesNeeded = bytesNeeded;
    header.resumeAt = resumeAt;
    return header;
}

ImageHeader complete(std::uint32_t width, std::uint32_t height) {
    ImageHeader header;
    header.state = ImageHeader::State::Complete;
    header.width = width;
    header.height = height;
    return header;
}

ImageHeader malformed(std::string reason) {
    ImageHeader header;
    header.state = ImageHeader::State::Malformed;
    header.reason = std::move(reason);
    return header;
}

ImageHeader readPngHeader(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kPngHeaderBytes) return incomplete(kPngHeaderBytes);
    if (!std::equal(kPngHeaderChunkType.begin(), kPngHeaderChunkType.end(),
                    bytes.begin() + kPngChunkTypeOffset)) {
        return malformed("not a valid PNG file: the first chunk is not IHDR");
    }
    const std::uint32_t width = bigEndian32(bytes, kPngWidthOffset);
    const std::uint32_t height = bigEndian32(bytes, kPngHeightOffset);
    if (width > kPngLargestSide || height > kPngLargestSide) {
        return malformed("not a valid PNG file: a side longer than PNG allows");
    }
    return complete(width, height);
}

ImageHeader readGifHeader(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kGifHeaderBytes) return incomplete(kGifHeaderBytes);
    return complete(littleEndian16(bytes, kGifWidthOffset),
                    littleEndian16(bytes, kGifHeightOffset));
}

// Accepts 13 of the 16 markers from C0 to CF. C4, C8 and CC lie in the range but start no frame,
// and taking a Huffman table segment for one would read table bytes as a size.
bool isStartOfFrame(std::uint8_t marker) {
    return marker >= kJpegFirstStartOfFrame && marker <= kJpegLastStartOfFrame &&
           marker != kJpegHuffmanTables && marker != kJpegArithmeticExtension &&
           marker != kJpegArithmeticConditioning;
}

bool isStandalone(std::uint8_t marker) {
    return marker == kJpegTemporary || (marker >= kJpegFirstRestart && marker <= kJpegLastRestart);
}

// Walks the segments up to the first start-of-frame, from the segment a
// previous walk stopped at.
ImageHeader readJpegHeader(const std::vector<std::uint8_t>& bytes, std::size_t resumeAt) {
    // The default of 0 is raised to 2, past the start-of-image marker, which the loop would
    // otherwise take for a segment with a length.
    std::size_t offset = std::max(resumeAt, kJpegFirstMarkerOffset);
    while (true) {
        // Kept before the fill bytes and the marker are consumed, so that an Incomplete answer
        // points to where a 0xFF prefix belongs; resuming any later would fail the prefix check
        // below.
        const std::size_t segmentStart = offset;
        const auto needing = [segmentStart](std::size_t bytesNeeded) {
            return incomplete(bytesNeeded, segmentStart);
        };
        // A skipped segment may reach to or past the end of the bytes. With 20 bytes held and a
        // 16-byte length read at offset 4, offset is now 20, so 21 bytes are asked for and
        // resumeAt is 20.
        if (offset >= bytes.size()) return needing(offset + 1);
        if (bytes[offset] != kJpegMarkerPrefix) {
            return malformed("not a valid JPEG file: no marker where a segment should start");
        }
        // Any number of 0xFF fill bytes may come before a marker.
        while (offset < bytes.size() && bytes[offset] == kJpegMarkerPrefix) ++offset;
        if (offset >= bytes.size()) return needing(offset + 1);
        const std::uint8_t marker = bytes[offset++];
        if (isStandalone(marker)) continue;
        if (marker == kJpegStartOfScan || marker == kJpegEndOfImage) {
            return malformed("not a valid JPEG file: no frame header before the image data");
        }
        if (isStartOfFrame(marker)) {
            // offset stands at the length field, and seven bytes cover length (2), precision (1),
            // height (2) and width (2). The file has the height first, while complete takes the
            // width first.
            if (bytes.size() < offset + kJpegFrameSizeBytes) {
                return needing(offset + kJpegFrameSizeBytes);
            }
            return complete(bigEndian16(bytes, offset + kJpegWidthInFrame),
                            bigEndian16(bytes, offset + kJpegHeightInFrame));
        }
        if (bytes.size() < offset + kJpegLengthBytes) return needing(offset + kJpegLengthBytes);
        const std::size_t length = bigEndian16(bytes, offset);
        // A length of 0 or 1 would leave the walk inside the length field itself.
        if (length < kJpegLengthBytes) {
            return malformed("not a valid JPEG file: a segment is shorter than its length field");
        }
        offset += length;
    }
}

}  // namespace

// Only the JPEG reader uses resumeAt; the others read their fixed offsets again.
ImageHeader readImageHeader(ImageFormat format, const std::vector<std::uint8_t>& bytes,
                            std::size_t resumeAt) {
    switch (format) {
        case ImageFormat::Png:
            return readPngHeader(bytes);
        case ImageFormat::Gif:
            return readGifHeader(bytes);
        case ImageFormat::Jpeg:
            return readJpegHeader(bytes, resumeAt);
        case ImageFormat::Unknown:
            break;
    }
    return malformed("unsupported format (not a PNG, GIF or JPEG file)");
}

}  // namespace cli
