#include "FrameSpool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace cli {

namespace {

// What each frame's bytes start with; its palette, its rows and its mask's
// rows follow.
struct FrameHeader {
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
    std::uint8_t dither = 0;
    std::uint8_t masked = 0;
    std::uint8_t maskFormat = 0;
    std::uint8_t padding = 0;
};

bool appendRows(SpoolFile& spool, const host::HostBitmap& bitmap) {
    const std::int32_t height = bitmap.sizePixels().height;
    for (std::int32_t y = 0; y < height; ++y) {
        if (!spool.append(bitmap.row(y), bitmap.stride())) return false;
    }
    return true;
}

// The bitmap of `size` and `format` whose rows of `stride` bytes start at
// `offset`, empty when they cannot be read.
host::HostBitmap readBitmap(const SpoolFile& spool, std::uint64_t& offset, host::Size size,
                            host::PixelFormat format, std::uint32_t stride) {
    std::vector<std::uint8_t> pixels(std::size_t(stride) * std::size_t(std::max(0, size.height)));
    if (!spool.readAt(offset, pixels.data(), pixels.size())) return {};
    offset += pixels.size();
    return host::HostBitmap(size, format, std::move(pixels));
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
    FrameHeader header;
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
    const std::uint64_t offset = spool_.size();
    const bool kept = spool_.append(&header, sizeof header) &&
                      spool_.append(bitmap.palette().data(),
                                    bitmap.palette().size() * sizeof(host::PaletteEntry)) &&
                      appendRows(spool_, bitmap) && (mask.isEmpty() || appendRows(spool_, mask));
    if (!kept) {
        return Failure{kExitFailure,
                       {},
                       std::string("cannot keep the frames in a temporary file: ") +
                           std::strerror(errno) + " (see TMPDIR)"};
    }
    offsets_.push_back(offset);
    return std::nullopt;
}

host::AnimationFrame FrameSpool::read(std::size_t record) const {
    std::uint64_t offset = offsets_[record];
    host::AnimationFrame frame;
    FrameHeader header;
    if (!spool_.readAt(offset, &header, sizeof header)) return frame;
    offset += sizeof header;
    frame.position = {header.left, header.top};
    frame.waitTime = header.waitTime;
    frame.disposal = header.disposal;
    std::vector<host::PaletteEntry> palette(header.paletteSize);
    if (!spool_.readAt(offset, palette.data(), palette.size() * sizeof(host::PaletteEntry))) {
        return frame;
    }
    offset += palette.size() * sizeof(host::PaletteEntry);
    const host::Size size{header.width, header.height};
    host::HostBitmap bitmap = readBitmap(
        spool_, offset, size, static_cast<host::PixelFormat>(header.format), header.stride);
    if (bitmap.isEmpty()) return frame;
    if (!palette.empty()) bitmap.setPalette(std::move(palette));
    bitmap.setDitherOnReduction(header.dither != 0);
    bitmap.setMaxColorsOnReduction(header.maxColors);
    host::HostBitmap mask;
    if (header.masked != 0) {
        mask = readBitmap(spool_, offset, size, static_cast<host::PixelFormat>(header.maskFormat),
                          header.maskStride);
        if (mask.isEmpty()) return frame;
    }
    frame.bitmap = host::MaskedBitmap(std::move(bitmap), std::move(mask));
    return frame;
}

}  // namespace cli
