#include "FrameSpool.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace cli {

namespace {

constexpr std::size_t kRgbChannels = 3;
// The most colours an RGB bitmap may have to be kept as indices.
constexpr std::size_t kMaxIndexedColors = 256;
// Deflate's fastest level: the records are read back once or twice, and
// most of what they save comes from the indices.
constexpr int kDeflateLevel = 1;

// What each record starts with; its bytes, deflated, follow: the bitmap's
// palette, then either one index a pixel and the colours they index or its
// rows, then its mask's rows.
struct RecordHeader {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t waitTime = 0;
    std::int32_t disposal = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = 0;
    std::int32_t maxColors = 0;
    std::uint32_t paletteSize = 0;
    std::uint32_t stride = 0;
    std::uint32_t maskStride = 0;
    // Above 0: the pixels are kept as indices into this many colours.
    std::uint32_t colorCount = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t storedSize = 0;
    std::uint8_t dither = 0;
    std::uint8_t masked = 0;
    std::uint8_t maskFormat = 0;
    std::array<std::uint8_t, 5> padding{};
};

// Appends each pixel's index among the distinct colours of an RGB bitmap,
// row after row, and gives the colours (red, green, blue each); false when
// there are more than 256. The optimiser's frames always fit, which keeps
// them a third of their size.
class ColorIndexer {
public:
    bool index(const host::HostBitmap& bitmap, std::vector<std::uint8_t>& indices,
               std::vector<std::uint8_t>& colors) {
        const host::Size size = bitmap.sizePixels();
        indices.reserve(indices.size() + std::size_t(size.width) * std::size_t(size.height));
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* pixel = bitmap.row(y);
            for (std::int32_t x = 0; x < size.width; ++x, pixel += kRgbChannels) {
                const std::uint32_t color =
                    std::uint32_t(pixel[0]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[2];
                const int found = find(color, colors);
                if (found < 0) return false;
                indices.push_back(std::uint8_t(found));
            }
        }
        return true;
    }

private:
    // Open addressing over twice the colours that may be held, the slot
    // taken from the top bits of a multiplicative hash.
    static constexpr int kSlotBits = 9;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static_assert(kSlots >= 2 * kMaxIndexedColors);
    static constexpr std::uint32_t kHashFactor = 2654435761U;

    int find(std::uint32_t color, std::vector<std::uint8_t>& colors) {
        std::size_t slot = std::size_t((color * kHashFactor) >> (32 - kSlotBits));
        for (;; slot = (slot + 1) % kSlots) {
            if (keys_[slot] == color + 1) return values_[slot];
            if (keys_[slot] != 0) continue;
            const std::size_t count = colors.size() / kRgbChannels;
            if (count == kMaxIndexedColors) return -1;
            keys_[slot] = color + 1;
            values_[slot] = std::uint8_t(count);
            colors.insert(colors.end(), {std::uint8_t(color >> 16), std::uint8_t(color >> 8),
                                         std::uint8_t(color & 0xFF)});
            return int(count);
        }
    }

    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::uint8_t, kSlots> values_{};
};

void appendRows(std::vector<std::uint8_t>& packed, const host::HostBitmap& bitmap) {
    for (std::int32_t y = 0; y < bitmap.sizePixels().height; ++y) {
        packed.insert(packed.end(), bitmap.row(y), bitmap.row(y) + bitmap.stride());
    }
}

// Reads packed bytes in order; every read past their end fails.
struct PackedReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t offset = 0;

    const std::uint8_t* take(std::size_t count) {
        if (bytes.size() - offset < count) return nullptr;
        const std::uint8_t* start = bytes.data() + offset;
        offset += count;
        return start;
    }
};

// The rows of a bitmap of `size` and `format`, `stride` bytes each; empty
// when they are not there.
host::HostBitmap rowsOf(PackedReader& reader, host::Size size, host::PixelFormat format,
                        std::uint32_t stride) {
    const std::size_t length = std::size_t(stride) * std::size_t(std::max(0, size.height));
    const std::uint8_t* rows = reader.take(length);
    if (rows == nullptr) return {};
    return host::HostBitmap(size, format, std::vector<std::uint8_t>(rows, rows + length));
}

// The RGB bitmap of `size` whose pixels are indices into `colorCount`
// colours; empty when they are not there.
host::HostBitmap indexedRgb(PackedReader& reader, host::Size size, std::uint32_t colorCount) {
    const std::size_t width = std::size_t(std::max(0, size.width));
    const std::uint8_t* indices = reader.take(width * std::size_t(std::max(0, size.height)));
    const std::uint8_t* colors = reader.take(std::size_t(colorCount) * kRgbChannels);
    if (colors == nullptr || indices == nullptr) return {};
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* pixel = bitmap.mutableRow(y);
        for (std::size_t x = 0; x < width; ++x, pixel += kRgbChannels) {
            const std::size_t index = *indices++;
            if (index >= colorCount) return {};
            std::memcpy(pixel, colors + kRgbChannels * index, kRgbChannels);
        }
    }
    return bitmap;
}

}  // namespace

Outcome<FrameSpool> FrameSpool::create() {
    Outcome<SpoolFile> spool = SpoolFile::create();
    if (!spool.ok()) return spool.failure();
    return FrameSpool(std::move(spool.value()));
}

std::optional<Failure> FrameSpool::add(const host::AnimationFrame& frame) {
    const host::HostBitmap& bitmap = frame.bitmap.bitmap();
    const host::HostBitmap& mask = frame.bitmap.mask();
    RecordHeader header;
    header.left = frame.position.x;
    header.top = frame.position.y;
    header.waitTime = frame.waitTime;
    header.disposal = frame.disposal;
    header.width = bitmap.sizePixels().width;
    header.height = bitmap.sizePixels().height;
    header.format = std::int32_t(bitmap.pixelFormat());
    header.maxColors = bitmap.maxColorsOnReduction();
    header.paletteSize = std::uint32_t(bitmap.palette().size());
    header.stride = std::uint32_t(bitmap.stride());
    header.maskStride = std::uint32_t(mask.isEmpty() ? 0 : mask.stride());
    header.dither = bitmap.ditherOnReduction() ? 1 : 0;
    header.masked = mask.isEmpty() ? 0 : 1;
    header.maskFormat = std::uint8_t(mask.pixelFormat());
    std::vector<std::uint8_t> packed;
    for (const host::PaletteEntry& entry : bitmap.palette()) {
        packed.insert(packed.end(), {entry.red, entry.green, entry.blue});
    }
    const std::size_t paletteBytes = packed.size();
    std::vector<std::uint8_t> colors;
    if (bitmap.pixelFormat() == host::PixelFormat::Rgb24 &&
        ColorIndexer().index(bitmap, packed, colors)) {
        header.colorCount = std::uint32_t(colors.size() / kRgbChannels);
        packed.insert(packed.end(), colors.begin(), colors.end());
    } else {
        packed.resize(paletteBytes);
        appendRows(packed, bitmap);
    }
    if (!mask.isEmpty()) appendRows(packed, mask);
    std::vector<std::uint8_t> stored(compressBound(uLong(packed.size())));
    uLongf storedSize = uLongf(stored.size());
    const bool deflated = compress2(stored.data(), &storedSize, packed.data(), uLong(packed.size()),
                                    kDeflateLevel) == Z_OK;
    header.packedSize = packed.size();
    header.storedSize = storedSize;
    const std::uint64_t offset = spool_.size();
    if (!deflated || !spool_.append(&header, sizeof header) ||
        !spool_.append(stored.data(), storedSize)) {
        return Failure{kExitFailure,
                       {},
                       std::string("cannot keep the frames in a temporary file: ") +
                           std::strerror(errno) + " (see TMPDIR)"};
    }
    offsets_.push_back(offset);
    return std::nullopt;
}

host::AnimationFrame FrameSpool::read(std::size_t record) const {
    const std::uint64_t offset = offsets_[record];
    host::AnimationFrame frame;
    RecordHeader header;
    if (!spool_.readAt(offset, &header, sizeof header)) return frame;
    std::vector<std::uint8_t> stored(header.storedSize);
    if (!spool_.readAt(offset + sizeof header, stored.data(), stored.size())) return frame;
    std::vector<std::uint8_t> packed(header.packedSize);
    uLongf packedSize = uLongf(packed.size());
    if (uncompress(packed.data(), &packedSize, stored.data(), uLong(stored.size())) != Z_OK ||
        packedSize != packed.size()) {
        return frame;
    }
    stored = {};
    PackedReader reader{packed};
    std::vector<host::PaletteEntry> palette(header.paletteSize);
    for (host::PaletteEntry& entry : palette) {
        const std::uint8_t* rgb = reader.take(kRgbChannels);
        if (rgb == nullptr) return frame;
        entry = {rgb[0], rgb[1], rgb[2]};
    }
    const host::Size size{header.width, header.height};
    const auto format = static_cast<host::PixelFormat>(header.format);
    host::HostBitmap bitmap = header.colorCount > 0 ? indexedRgb(reader, size, header.colorCount)
                                                    : rowsOf(reader, size, format, header.stride);
    if (bitmap.isEmpty()) return frame;
    if (!palette.empty()) bitmap.setPalette(std::move(palette));
    bitmap.setDitherOnReduction(header.dither != 0);
    bitmap.setMaxColorsOnReduction(header.maxColors);
    host::HostBitmap mask;
    if (header.masked != 0) {
        mask = rowsOf(reader, size, static_cast<host::PixelFormat>(header.maskFormat),
                      header.maskStride);
        if (mask.isEmpty()) return frame;
    }
    frame.position = {header.left, header.top};
    frame.waitTime = header.waitTime;
    frame.disposal = header.disposal;
    frame.bitmap = host::MaskedBitmap(std::move(bitmap), std::move(mask));
    return frame;
}

}  // namespace cli
