/*
 * Finds how many bytes a PNG or JPEG image takes up by hopping from one length field to the next,
 * without decoding pixels or checking CRCs. measureImage picks the walk for the format; both walks
 * start past the signature without looking at it, so a caller must know the format first, as
 * imageFormatAt tells it. pngAnimation reuses the PNG chunk walk but stops it early, while
 * isMultiPictureJpeg has a JPEG walk of its own that ends at the first scan. Nothing is kept
 * between calls: with more bytes, a walk starts over.
 */
#include "ImageExtent.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace cli {

namespace {

constexpr std::size_t kPngSignatureLength = 8;
constexpr std::size_t kChunkLengthBytes = 4;
constexpr std::size_t kChunkTypeBytes = 4;
constexpr std::size_t kChunkCrcBytes = 4;
constexpr std::size_t kChunkFrame = kChunkLengthBytes + kChunkTypeBytes + kChunkCrcBytes;
// PNG bounds chunk lengths to 2^31 - 1.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

constexpr std::uint8_t kJpegMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kLastRestart = 0xD7;
constexpr std::uint8_t kTemporary = 0x01;
// FF 00 inside entropy-coded data is a data byte of FF.
constexpr std::uint8_t kStuffedZero = 0x00;
constexpr std::size_t kSegmentLengthBytes = 2;
constexpr std::uint8_t kApplication2 = 0xE2;
constexpr std::array<std::uint8_t, 4> kMultiPictureIdentifier = {'M', 'P', 'F', 0};

// Reads four bytes, which the caller must have checked are there. Each is widened before its
// shift, since a byte promoted to int could overflow when shifted by 24.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool isChunkTypeLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

ImageExtent incomplete() {
    return {ImageExtent::State::Incomplete, 0};
}

ImageExtent malformed() {
    return {ImageExtent::State::Malformed, 0};
}

// Calls `visit(type, position)` for each chunk until it returns false;
// the extent reached, Complete at IEND.
template <typename Visit>
ImageExtent walkPngChunks(const std::vector<std::uint8_t>& bytes, std::size_t offset, Visit visit) {
    std::size_t position = offset + kPngSignatureLength;
    while (true) {
        if (bytes.size() < position + kChunkLengthBytes + kChunkTypeBytes) return incomplete();
        const std::uint32_t length = bigEndian32(&bytes[position]);
        const std::uint8_t* type = &bytes[position + kChunkLengthBytes];
        if (length > kMaxChunkLength) return malformed();
        for (std::size_t i = 0; i < kChunkTypeBytes; ++i) {
            if (!isChunkTypeLetter(type[i])) return malformed();
        }
        if (!visit(type)) return incomplete();
        // Whether the chunk's data is held is not checked here: if it runs past the bytes, the
        // size check at the top of the next round answers Incomplete. An IHDR chunk at 8 with
        // length 13 ends at 8 + 12 + 13 = 33, where the next chunk starts.
        const std::size_t end = position + kChunkFrame + length;
        if (std::memcmp(type, "IEND", kChunkTypeBytes) == 0) {
            // IEND has no next round to notice missing bytes, so its end is checked here.
            if (bytes.size() < end) return incomplete();
            return {ImageExtent::State::Complete, end - offset};
        }
        position = end;
    }
}

ImageExtent measurePng(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return walkPngChunks(bytes, offset, [](const std::uint8_t*) { return true; });
}

bool isRestart(std::uint8_t marker) {
    return marker >= kFirstRestart && marker <= kLastRestart;
}

// The position just past the entropy-coded data that starts at `position`:
// the next marker that is neither a stuffed byte nor a restart.
std::optional<std::size_t> endOfScanData(const std::vector<std::uint8_t>& bytes,
                                         std::size_t position) {
    for (; position + 1 < bytes.size(); ++position) {
        if (bytes[position] != kJpegMarkerPrefix) continue;
        const std::uint8_t next = bytes[position + 1];
        // In FF FF D9 the first FF is passed over as fill, and the position of the second, the
        // marker's real prefix, is returned.
        if (next == kStuffedZero || next == kJpegMarkerPrefix || isRestart(next)) continue;
        return position;
    }
    return std::nullopt;
}

ImageExtent measureJpeg(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::size_t position = offset + 2;
    while (true) {
        if (bytes.size() < position + 2) return incomplete();
        if (bytes[position] != kJpegMarkerPrefix) return malformed();
        const std::uint8_t marker = bytes[position + 1];
        if (marker == kJpegMarkerPrefix) {
            ++position;  // fill byte
            continue;
        }
        position += 2;
        if (marker == kEndOfImage) return {ImageExtent::State::Complete, position - offset};
        if (marker == kStartOfImage) return malformed();
        if (isRestart(marker) || marker == kTemporary) continue;
        if (bytes.size() < position + kSegmentLengthBytes) return incomplete();
        const std::size_t length = (std::size_t{bytes[position]} << 8) | bytes[position + 1];
        if (length < kSegmentLengthBytes) return malformed();
        // The length counts its own two bytes, so a length of 16 read at position 4 leads to the
        // next marker at 20. Skipping by length keeps an FF D9 inside a segment, such as an
        // embedded thumbnail's, from passing for the end of the image.
        position += length;
        if (marker != kStartOfScan) continue;
        if (bytes.size() < position) return incomplete();
        const std::optional<std::size_t> end = endOfScanData(bytes, position);
        if (!end) return incomplete();
        // This is a marker again, so the outer loop takes it from here: a progressive file may
        // hold more tables and scans before EOI.
        position = *end;
    }
}

}  // namespace

ImageExtent measureImage(ImageFormat format, const std::vector<std::uint8_t>& bytes,
                         std::size_t offset) {
    switch (format) {
        case ImageFormat::Png:
            return measurePng(bytes, offset);
        case ImageFormat::Jpeg:
            return measureJpeg(bytes, offset);
        case ImageFormat::Gif:
        case ImageFormat::Unknown:
            break;
    }
    return malformed();
}

PngAnimation pngAnimation(const std::vector<std::uint8_t>& bytes) {
    std::optional<PngAnimation> found;
    const ImageExtent walked = walkPngChunks(bytes, 0, [&](const std::uint8_t* type) {
        if (std::memcmp(type, "acTL", kChunkTypeBytes) == 0) found = PngAnimation::Animated;
        if (std::memcmp(type, "IDAT", kChunkTypeBytes) == 0) found = PngAnimation::Still;
        return !found;
    });
    // Must come before the state is looked at: a walk stopped by the visitor is Incomplete too,
    // though the answer is known.
    if (found) return *found;
    // A broken file is left to the PNG decoder to report.
    return walked.state == ImageExtent::State::Incomplete ? PngAnimation::Unknown
                                                          : PngAnimation::Still;
}

bool isMultiPictureJpeg(const std::vector<std::uint8_t>& bytes) {
    // The index comes among the segments before the first scan.
    std::size_t position = 2;
    // Covers a marker and the length after it, so both can be read below without another check.
    // Bytes that end before an index is found give false, the same as a JPEG without one.
    while (position + 2 + kSegmentLengthBytes <= bytes.size()) {
        if (bytes[position] != kJpegMarkerPrefix) return false;
        const std::uint8_t marker = bytes[position + 1];
        if (marker == kJpegMarkerPrefix) {
            ++position;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage) return false;
        position += 2;
        if (isRestart(marker) || marker == kTemporary) continue;
        const std::size_t length = (std::size_t{bytes[position]} << 8) | bytes[position + 1];
        if (length < kSegmentLengthBytes) return false;
        const std::size_t data = position + kSegmentLengthBytes;
        // APP2 carries other data too, such as colour profiles, so a segment without the
        // identifier is passed over and the walk goes on.
        if (marker == kApplication2 && data + kMultiPictureIdentifier.size() <= bytes.size() &&
            std::equal(kMultiPictureIdentifier.begin(), kMultiPictureIdentifier.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(data))) {
            return true;
        }
        position += length;
    }
    return false;
}

// Copies at most 8 bytes, as many as the longest signature, because sniffImageFormat looks only at
// the front of a vector. Both ends are clamped to the size, so an offset at or past the end gives
// an empty copy and Unknown. A GIF is answered as Unknown too, since measureImage has no walk for
// it.
ImageFormat imageFormatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    const std::vector<std::uint8_t> start(
        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(offset, bytes.size())),
        bytes.begin() +
            static_cast<std::ptrdiff_t>(std::min(offset + kPngSignatureLength, bytes.size())));
    const ImageFormat format = sniffImageFormat(start);
    return format == ImageFormat::Png || format == ImageFormat::Jpeg ? format
                                                                     : ImageFormat::Unknown;
}

}  // namespace cli
