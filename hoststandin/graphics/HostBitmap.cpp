/*
 * Holds an image as a shared pixel record: copies point to the same record, and a write first
 * clones it while another holder remains. A bitmap without a record is the empty bitmap, which is
 * also what the constructors give for unusable input. Conversion builds a separate bitmap and
 * takes over its record on success, while replace paints through a one-bit mask in place. Read
 * accesses are owned by the record and point into it, so a write to an unshared bitmap shows
 * through an access still held.
 */
#include "HostBitmap.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include "Luminance.hpp"
#include "MaskBits.hpp"
#include "MaskThreshold.hpp"
#include "NearestPaletteIndex.hpp"
#include "PaletteConversion.hpp"

namespace host {

namespace {

const std::vector<PaletteEntry> kNoPalette;
// A mask byte holds eight pixels, all hidden when it is full.
constexpr std::int32_t kPixelsPerMaskByte = 8;
constexpr std::uint8_t kFullMaskByte = 0xFF;

// Rows are packed without alignment padding. A width of 10 gives 30 bytes for Rgb24, 10 for the
// one-byte formats and (10 + 7) / 8 = 2 for Mono1.
std::size_t strideFor(std::int32_t width, PixelFormat format) {
    const std::size_t columns = static_cast<std::size_t>(width);
    switch (format) {
        case PixelFormat::Rgb24:
            return columns * 3;
        case PixelFormat::Palette8:
        case PixelFormat::Gray8:
            return columns;
        case PixelFormat::Mono1:
            return (columns + 7) / 8;
    }
    return 0;
}

std::uint32_t rowFormatFor(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb24:
            return kRowFormatTwentyFourBitRgb;
        case PixelFormat::Palette8:
            return kRowFormatEightBitPalette;
        case PixelFormat::Gray8:
            return kRowFormatEightBitGray;
        case PixelFormat::Mono1:
            return kRowFormatOneBitMsb;
    }
    return 0;
}

// Looks only at bits inside the width, so stray padding bits do not count. For a width of 10 it
// tests one full byte, then shifts the second right by 6 to keep its top two bits. When the width
// is a multiple of eight, no byte past the row is read.
bool rowHasSetBit(const std::uint8_t* row, std::int32_t width) {
    const std::size_t fullBytes = static_cast<std::size_t>(width) / 8;
    if (std::any_of(row, row + fullBytes, [](std::uint8_t byte) { return byte != 0; })) {
        return true;
    }
    const int remainingBits = width % 8;
    return remainingBits != 0 && (row[fullBytes] >> (8 - remainingBits)) != 0;
}

}  // namespace

// The record that copies share. Its bytes hold stride times height elements and are not resized
// once built, which keeps the pointers in read accesses valid for as long as the record lives.
struct HostBitmap::Pixels {
    Pixels(Size pixelSize, PixelFormat pixelFormat)
        : size(pixelSize),
          format(pixelFormat),
          stride(strideFor(pixelSize.width, pixelFormat)),
          bytes(stride * static_cast<std::size_t>(pixelSize.height), 0) {}

    // Takes the bytes as they are; the caller has already matched their count to size and format.
    Pixels(Size pixelSize, PixelFormat pixelFormat, std::vector<std::uint8_t> pixelBytes)
        : size(pixelSize),
          format(pixelFormat),
          stride(strideFor(pixelSize.width, pixelFormat)),
          bytes(std::move(pixelBytes)) {}

    // A copy for writing: the pixels and palette, not the read accesses.
    Pixels(const Pixels& other)
        : size(other.size),
          format(other.format),
          stride(other.stride),
          bytes(other.bytes),
          palette(other.palette) {}

    Size size;
    PixelFormat format;
    // Has to stay declared before bytes: members are initialised in declaration order, and the
    // zero-filling constructor computes the length of bytes from it.
    std::size_t stride;
    std::vector<std::uint8_t> bytes;
    std::vector<PaletteEntry> palette;

    // Copies of a bitmap on different threads share this record, so the
    // list of read accesses handed out is guarded.
    std::mutex accessMutex;
    std::vector<std::unique_ptr<PaletteReadAccess>> accesses;
};

HostBitmap::HostBitmap() = default;

HostBitmap::HostBitmap(Size size, PixelFormat format) {
    // A zero or negative side leaves the bitmap empty, which also keeps negative numbers out of
    // the unsigned size arithmetic.
    if (size.width > 0 && size.height > 0) pixels_ = std::make_shared<Pixels>(size, format);
}

HostBitmap::HostBitmap(Size size, PixelFormat format, std::vector<std::uint8_t> pixels) {
    if (size.width <= 0 || size.height <= 0) return;
    // A wrong byte count leaves the bitmap empty instead of failing loudly. A 10 by 4 Mono1 image
    // needs exactly 2 * 4 = 8 bytes.
    if (pixels.size() != strideFor(size.width, format) * static_cast<std::size_t>(size.height)) {
        return;
    }
    pixels_ = std::make_shared<Pixels>(size, format, std::move(pixels));
}

// Copying shares the record and costs no pixel copy; the reduction settings are copied by value.
HostBitmap::HostBitmap(const HostBitmap& other) = default;
HostBitmap& HostBitmap::operator=(const HostBitmap& other) = default;
HostBitmap::HostBitmap(HostBitmap&& other) noexcept = default;
HostBitmap& HostBitmap::operator=(HostBitmap&& other) noexcept = default;
HostBitmap::~HostBitmap() = default;

bool HostBitmap::isEmpty() const {
    return !pixels_;
}

Size HostBitmap::sizePixels() const {
    return pixels_ ? pixels_->size : Size{};
}

PixelFormat HostBitmap::pixelFormat() const {
    // The empty bitmap also answers Rgb24, so the format alone does not show that there are
    // pixels.
    return pixels_ ? pixels_->format : PixelFormat::Rgb24;
}

std::uint16_t HostBitmap::bitsPerPixel() const {
    if (!pixels_) return 0;
    switch (pixels_->format) {
        case PixelFormat::Rgb24:
            return 24;
        case PixelFormat::Palette8:
        case PixelFormat::Gray8:
            return 8;
        case PixelFormat::Mono1:
            return 1;
    }
    return 0;
}

std::size_t HostBitmap::stride() const {
    return pixels_ ? pixels_->stride : 0;
}

// The row number is not checked and must lie from 0 to height - 1. The pointer stays good only
// while some bitmap holds this record.
const std::uint8_t* HostBitmap::row(std::int32_t y) const {
    if (!pixels_) return nullptr;
    return pixels_->bytes.data() + static_cast<std::size_t>(y) * pixels_->stride;
}

std::uint8_t* HostBitmap::mutableRow(std::int32_t y) {
    if (!pixels_) return nullptr;
    // Cloning keeps the write out of the other copies. Row pointers fetched earlier still refer to
    // the old record, so fetch them again after this call.
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<Pixels>(*pixels_);
    return pixels_->bytes.data() + static_cast<std::size_t>(y) * pixels_->stride;
}

const std::vector<PaletteEntry>& HostBitmap::palette() const {
    return pixels_ ? pixels_->palette : kNoPalette;
}

void HostBitmap::setPalette(std::vector<PaletteEntry> palette) {
    if (!pixels_) return;
    // The palette is part of the shared record, so it needs the same clone before a change as the
    // pixels do.
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<Pixels>(*pixels_);
    pixels_->palette = std::move(palette);
}

ColorWord HostBitmap::pixelColor(std::int32_t x, std::int32_t y) const {
    // Coordinates outside the image give 0, which a caller cannot tell from a pixel whose colour
    // is 0.
    if (!pixels_ || x < 0 || y < 0 || x >= pixels_->size.width || y >= pixels_->size.height) {
        return 0;
    }
    const std::uint8_t* pixels = row(y);
    switch (pixels_->format) {
        case PixelFormat::Rgb24: {
            const std::uint8_t* rgb = pixels + static_cast<std::size_t>(x) * 3;
            return makeColor(rgb[0], rgb[1], rgb[2]);
        }
        case PixelFormat::Palette8: {
            const std::uint8_t index = pixels[x];
            // The palette may be shorter than the indices used, since setPalette does not compare
            // the two; such a pixel reads as 0.
            if (index >= pixels_->palette.size()) return 0;
            const PaletteEntry entry = pixels_->palette[index];
            return makeColor(entry.red, entry.green, entry.blue);
        }
        case PixelFormat::Gray8:
            return makeColor(pixels[x], pixels[x], pixels[x]);
        case PixelFormat::Mono1:
            return maskBitSet(pixels, x) ? 0xFFFFFF : 0;
    }
    return 0;
}

// Only stored here. It is passed on by the next conversion to 8 bits and plays no part in the
// threshold conversion.
void HostBitmap::setDitherOnReduction(bool dither) {
    ditherOnReduction_ = dither;
}

bool HostBitmap::ditherOnReduction() const {
    return ditherOnReduction_;
}

void HostBitmap::setMaxColorsOnReduction(int maxColors) {
    // Out-of-range requests are moved to the nearest limit, so the getter may return another
    // number than was set.
    maxColorsOnReduction_ = std::clamp(maxColors, kMinReductionColors, kMaxReductionColors);
}

int HostBitmap::maxColorsOnReduction() const {
    return maxColorsOnReduction_;
}

bool HostBitmap::convert(BitmapConversion code) {
    if (isEmpty()) return false;
    HostBitmap converted;
    try {
        switch (code) {
            case BitmapConversion::ConvertTo1BitThreshold:
                converted = thresholdToMask(*this);
                break;
            case BitmapConversion::ConvertTo8BitColors:
                converted = convertToPalette(*this, PaletteTarget::Colors, ditherOnReduction_,
                                             maxColorsOnReduction_);
                break;
            case BitmapConversion::ConvertTo8BitWithTransparentSlot:
                converted = convertToPalette(*this, PaletteTarget::ColorsWithTransparentSlot,
                                             ditherOnReduction_, maxColorsOnReduction_);
                break;
        }
    } catch (const std::bad_alloc&) {
        // Too large to convert: the bitmap stays as it was.
        return false;
    }
    // An empty result means the conversion failed, and this bitmap is still unchanged.
    if (converted.isEmpty()) return false;
    // Only the record is taken over, so the reduction settings of this bitmap stay, and other
    // copies keep the old pixels.
    pixels_ = std::move(converted.pixels_);
    return true;
}

bool HostBitmap::replace(const HostBitmap& mask, ColorWord color) {
    if (isEmpty() || mask.isEmpty() || mask.pixelFormat() != PixelFormat::Mono1) return false;
    const Size size = sizePixels();
    if (mask.sizePixels().width != size.width || mask.sizePixels().height != size.height) {
        return false;
    }
    // The colour is translated once for the whole image: an index for Palette8 and a gray level
    // for Gray8 and Mono1. Rgb24 uses the colour itself.
    const std::uint8_t index = host::nearestPaletteIndex(palette(), color);
    const std::uint8_t gray = luminanceOf(redOf(color), greenOf(color), blueOf(color));
    try {
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* maskRow = mask.row(y);
            // Rows without a set pixel stay shared with any copy.
            if (!rowHasSetBit(maskRow, size.width)) continue;
            // If the record is shared, the first row that gets here clones it and later rows find
            // it unshared. The mask row stays valid even when the mask shared that record, because
            // a clone happens only while another holder keeps the old one.
            std::uint8_t* pixels = mutableRow(y);
            const PixelFormat format = pixels_->format;
            // The mask a byte (eight pixels) at a time: a clear byte is
            // passed, a full one of palette indices filled at once.
            for (std::int32_t first = 0; first < size.width; first += kPixelsPerMaskByte) {
                const std::uint8_t bits = maskRow[first / kPixelsPerMaskByte];
                if (bits == 0) continue;
                // The last group may be short: with a width of 10 the second group runs from 8 to
                // 10, so padding bits set in the mask never reach a pixel.
                const std::int32_t end = std::min(size.width, first + kPixelsPerMaskByte);
                if (bits == kFullMaskByte && format == PixelFormat::Palette8) {
                    std::fill(pixels + first, pixels + end, index);
                    continue;
                }
                for (std::int32_t x = first; x < end; ++x) {
                    if (!maskBitSet(maskRow, x)) continue;
                    switch (format) {
                        case PixelFormat::Rgb24:
                            pixels[3 * std::size_t(x)] = redOf(color);
                            pixels[3 * std::size_t(x) + 1] = greenOf(color);
                            pixels[3 * std::size_t(x) + 2] = blueOf(color);
                            break;
                        case PixelFormat::Palette8:
                            pixels[x] = index;
                            break;
                        case PixelFormat::Gray8:
                            pixels[x] = gray;
                            break;
                        case PixelFormat::Mono1:
                            // A one-bit target cannot hold the colour, so its gray level decides
                            // whether the masked pixels are set or cleared.
                            setMaskBit(pixels, x, gray >= kMaskThreshold);
                            break;
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // The allocation is the clone in mutableRow, which comes before the first pixel is
        // written.
        return false;
    }
    return true;
}

// The returned access stays owned by the record. It is usable until it is released or the last
// bitmap holding that record lets go of it, so callers must not delete it.
PaletteReadAccess* HostBitmap::acquireReadAccess() {
    if (!pixels_) return nullptr;
    try {
        // The constructor is private to the access; only the bitmap makes one.
        std::unique_ptr<PaletteReadAccess> access(new PaletteReadAccess());
        access->width_ = pixels_->size.width;
        access->height_ = pixels_->size.height;
        access->bitsPerPixel_ = bitsPerPixel();
        access->rowFormat_ = rowFormatFor(pixels_->format);
        access->stride_ = pixels_->stride;
        access->pixels_ = pixels_->bytes.data();
        access->palette_ = &pixels_->palette;
        // Taken before the move below, which leaves the smart pointer null.
        PaletteReadAccess* handedOut = access.get();
        const std::lock_guard<std::mutex> lock(pixels_->accessMutex);
        // If the list cannot grow, the smart pointer still owns the access and frees it.
        pixels_->accesses.push_back(std::move(access));
        return handedOut;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Releasing destroys the access. It must go through a bitmap that still shares the record it came
// from; a null or unlisted pointer is ignored.
void HostBitmap::releaseReadAccess(PaletteReadAccess* access) {
    if (!pixels_ || !access) return;
    const std::lock_guard<std::mutex> lock(pixels_->accessMutex);
    auto& accesses = pixels_->accesses;
    const auto found = std::find_if(accesses.begin(), accesses.end(),
                                    [access](const auto& held) { return held.get() == access; });
    if (found != accesses.end()) accesses.erase(found);
}

}  // namespace host
