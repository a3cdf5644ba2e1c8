#include "GifStreamWriter.hpp"

#include <algorithm>

#include "GifFormat.hpp"
#include "InterlacedRowOrder.hpp"
#include "LzwEncoder.hpp"
#include "MapUnit.hpp"

namespace gif {

namespace {

constexpr std::uint32_t kFullPercent = 100;
// The callback is reached at most once per this many percent.
constexpr std::uint32_t kProgressInterval = 3;

// Where frame `index` of `frameCount` starts, in percent, truncated.
std::uint32_t frameProgress(std::uint32_t index, std::uint32_t frameCount) {
    return kFullPercent * index / frameCount;
}

}  // namespace

GifStreamWriter::~GifStreamWriter() {
    releaseFrame();
}

bool GifStreamWriter::writeGif(const host::HostGraphic& graphic, host::OutputStream& outputStream,
                               host::ProgressCallback callback, void* data,
                               const GifWriterSettings& settings) {
    const host::MapMode preferredMode = graphic.preferredMapMode();
    const bool logicalSizeKnown = preferredMode.unit != host::MapUnit::Pixel;
    host::Size logicalSize;
    if (logicalSizeKnown) {
        logicalSize = host::convertSize(graphic.preferredSize(), preferredMode,
                                        host::MapMode{host::MapUnit::HundredthMillimetre});
    }

    stream = &outputStream;
    status = true;
    stopReason = gifoptions::StopReason::None;
    lastPercent = 0;
    interlaced = settings.interlaced;
    compactColorTables = settings.compactColorTables;
    readAccess = nullptr;
    progressCallback = callback;
    callerData = data;
    stream->setIntegerFormat(host::kIntegerFormatLittleEndian);

    if (graphic.isAnimated()) {
        const host::HostAnimation animation = graphic.animation();
        requireScreenFits(animation.displaySize);
        requireFrameCountFits(animation);
        writeSignature(true);
        if (status)
            writeScreenDescriptor(animation.displaySize.width, animation.displaySize.height);
        if (status) writeLoopExtension(animation);
        if (status) writeAnimation(animation);
    } else {
        const bool isTransparent = graphic.isTransparent();
        const host::MaskedBitmap image =
            isTransparent ? graphic.maskedBitmap() : host::MaskedBitmap(graphic.bitmap());
        minPercent = 0;
        maxPercent = kFullPercent;
        const host::Size size = image.sizePixels();
        requireScreenFits(size);
        writeSignature(isTransparent || logicalSizeKnown);
        if (status) writeScreenDescriptor(size.width, size.height);
        if (status) writeFrame(image, host::Point{0, 0}, isTransparent, 0, 0);
    }

    if (status) {
        if (logicalSizeKnown) writeLogicalSizeExtension(logicalSize.width, logicalSize.height);
        writeTrailer();
    }
    return status;
}

void GifStreamWriter::writeAnimation(const host::HostAnimation& animation) {
    const auto frameCount = static_cast<std::uint16_t>(animation.frameCount());
    // No early exit: once status is false every later frame writes nothing.
    for (std::uint16_t index = 0; index < frameCount; ++index) {
        const host::AnimationFrame& frame = animation.frame(index);
        // Each bound is computed from the frame number, so truncation never
        // accumulates and the last frame always ends at 100.
        minPercent = frameProgress(index, frameCount);
        maxPercent = frameProgress(index + 1u, frameCount);
        writeFrame(frame.bitmap, frame.position, true, frame.waitTime, frame.disposal);
    }
}

void GifStreamWriter::writeFrame(const host::MaskedBitmap& image, host::Point position,
                                 bool extended, std::int32_t delay, std::int32_t disposal) {
    if (!prepareFrame(image)) return;
    imageLeft = position.x;
    imageTop = position.y;
    requireWritableFrame();
    if (status) colorTableBits = frameColorTableBits();
    if (extended) writeGraphicControlExtension(delay, disposal);
    if (status) writeImageDescriptor();
    if (status) writeColorTable();
    if (status) writeImageData();
    releaseFrame();
}

bool GifStreamWriter::prepareFrame(const host::MaskedBitmap& image) {
    if (!status) return false;
    host::HostBitmap mask = image.mask();
    accessBitmap = image.bitmap();
    transparent = false;
    if (!mask.isEmpty() &&
        accessBitmap.convert(host::BitmapConversion::ConvertTo8BitWithTransparentSlot)) {
        mask.convert(host::BitmapConversion::ConvertTo1BitThreshold);
        accessBitmap.replace(mask, host::kReservedTransparentColor);
        transparent = true;
    } else {
        accessBitmap.convert(host::BitmapConversion::ConvertTo8BitColors);
    }
    readAccess = accessBitmap.acquireReadAccess();
    if (readAccess == nullptr) stop(gifoptions::StopReason::UnreadableFrame);
    return status;
}

// A frame that GIF cannot hold fails the export before any byte of it is
// written: image data needs 8-bit palette indices, and sizes and positions
// live in unsigned 16-bit fields, whose truncated values would misplace the
// frame in a file reported as good.
void GifStreamWriter::requireWritableFrame() {
    const bool paletteFrame =
        readAccess->bitsPerPixel() == kFrameBitsPerPixel && readAccess->hasPalette();
    const bool fits = fitsField(imageLeft) && fitsField(imageTop) &&
                      fitsField(readAccess->width()) && fitsField(readAccess->height());
    if (!paletteFrame) {
        stop(gifoptions::StopReason::NotPaletteFrame);
    } else if (!fits) {
        stop(gifoptions::StopReason::FrameOutOfRange);
    }
}

// The filter's own layout gives every frame a table of 2^8 entries. A
// compact table is the smallest power of two, of at least two entries, that
// holds every colour the frame's indices reach; a palette of more than 2^8
// entries is written whole either way.
std::uint16_t GifStreamWriter::frameColorTableBits() const {
    if (compactColorTables == 0) return readAccess->bitsPerPixel();
    const std::uint32_t colors = indexedColorCount();
    std::uint16_t bits = kMinColorTableBits;
    while (bits < giflimits::kMaxColorBits && (1u << bits) < colors) ++bits;
    return bits;
}

// The palette's entry count, or more when an index lies beyond the palette:
// the codes must be wide enough for every index, and the table entries past
// the palette are then the skipped ones, as in a full table. An index is a
// byte, so none lies beyond a palette of 2^8 entries or more, and the rows
// are not read.
std::uint32_t GifStreamWriter::indexedColorCount() const {
    std::uint32_t colors = readAccess->paletteEntryCount();
    if (colors >= (1u << kFrameBitsPerPixel)) return colors;
    const std::int32_t width = readAccess->width();
    const bool direct =
        (readAccess->rowFormat() & ~host::kRowFormatFlagMask) == host::kRowFormatEightBitPalette;
    std::vector<std::uint8_t> rowBuffer(direct ? 0 : static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < readAccess->height(); ++y) {
        const std::uint8_t* row = paletteIndexRow(y, direct, rowBuffer);
        for (std::int32_t x = 0; x < width; ++x)
            colors = std::max<std::uint32_t>(colors, row[x] + 1u);
    }
    return colors;
}

void GifStreamWriter::releaseFrame() {
    if (readAccess == nullptr) return;
    accessBitmap.releaseReadAccess(readAccess);
    readAccess = nullptr;
}

void GifStreamWriter::writeImageData() {
    const std::int32_t width = readAccess->width();
    const std::int32_t height = readAccess->height();
    const bool direct =
        (readAccess->rowFormat() & ~host::kRowFormatFlagMask) == host::kRowFormatEightBitPalette;
    std::vector<std::uint8_t> rowBuffer(direct ? 0 : static_cast<std::size_t>(width));

    lzw::LzwEncoder encoder;
    // The encoder raises a 1-bit table's code size to GIF's least of 2.
    encoder.start(*stream, colorTableBits);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t sourceRow = interlaced == 0 ? y : interlacedRow(y, height);
        encoder.compress(paletteIndexRow(sourceRow, direct, rowBuffer),
                         static_cast<std::uint32_t>(width));
        checkStream();
        reportProgress(minPercent + (maxPercent - minPercent) * static_cast<std::uint32_t>(y) /
                                        static_cast<std::uint32_t>(height));
        if (!status) break;
    }
    // Closes the image data with its end code also after a cancellation.
    encoder.finish();
    checkStream();
}

const std::uint8_t* GifStreamWriter::paletteIndexRow(std::int32_t y, bool direct,
                                                     std::vector<std::uint8_t>& rowBuffer) const {
    if (direct) return readAccess->row(y);
    for (std::size_t x = 0; x < rowBuffer.size(); ++x) {
        rowBuffer[x] = readAccess->pixelIndex(y, static_cast<std::int32_t>(x));
    }
    return rowBuffer.data();
}

void GifStreamWriter::reportProgress(std::uint32_t percent) {
    if (percent < lastPercent + kProgressInterval) return;
    lastPercent = percent;
    if (progressCallback != nullptr && percent <= kFullPercent && status) {
        if (progressCallback(callerData, percent)) stop(gifoptions::StopReason::Cancelled);
    }
}

void GifStreamWriter::requireScreenFits(host::Size size) {
    if (!fitsField(size.width) || !fitsField(size.height)) {
        stop(gifoptions::StopReason::ScreenTooLarge);
    }
}

// More frames than the interface counts fail before the first byte rather
// than losing the frames beyond the count in a file reported as good.
void GifStreamWriter::requireFrameCountFits(const host::HostAnimation& animation) {
    if (animation.frameCount() > host::kMaxAnimationFrames) {
        stop(gifoptions::StopReason::TooManyFrames);
    }
}

void GifStreamWriter::checkStream() {
    if (host::isStreamError(stream->error())) stop(gifoptions::StopReason::StreamError);
}

void GifStreamWriter::stop(gifoptions::StopReason why) {
    if (status) stopReason = why;
    status = false;
}

}  // namespace gif
