// The block writers of GifStreamWriter, in the order the blocks appear in a
// file. All multi-byte fields are little-endian; the driver has set the
// stream's integer format accordingly.

#include <algorithm>

#include "GifFormat.hpp"
#include "GifStreamWriter.hpp"

namespace gif {

namespace {

// The results already sit at their place in the packed byte of the graphic control extension, so
// the caller can OR them with the transparency flag unshifted. Any value without a case of its own
// yields 0.
std::uint8_t disposalField(std::int32_t disposal) {
    switch (disposal) {
        case host::kDisposalRestoreBackground:
            return kDisposalRestoreBackgroundField;
        case host::kDisposalRestorePrevious:
            return kDisposalRestorePreviousField;
        default:
            return 0;
    }
}

// A delay outside the 16-bit field is held at its nearest end rather than
// wrapped into an unrelated value.
std::uint16_t delayField(std::int32_t delay) {
    // A delay of -5 becomes 0. Clamping comes before the cast, which would otherwise keep only the
    // low 16 bits.
    return static_cast<std::uint16_t>(std::clamp(delay, 0, giflimits::kMaxFieldValue));
}

// The loop count says how often the animation plays, the extension how often
// it repeats; 0 plays forever either way.
std::uint16_t repetitionCount(std::uint16_t loopCount) {
    // Five plays give 4 repetitions. A count of 1 would also give 0, that is, forever, so
    // writeLoopExtension must return before asking for it.
    return loopCount > 1 ? static_cast<std::uint16_t>(loopCount - 1) : 0;
}

}  // namespace

void GifStreamWriter::writeSignature(bool gif89a) {
    // Once status is false nothing more is written, and stop() keeps the first reason.
    if (!status) return;
    stream->writeBlock(gif89a ? kSignatureGif89a : kSignatureGif87a, kSignatureLength);
    checkStream();
}

void GifStreamWriter::writeScreenDescriptor(std::int32_t width, std::int32_t height) {
    if (!status) return;
    // The casts lose nothing: writeGif has passed the size through requireScreenFits, which clears
    // status if a side does not fit.
    stream->writeUInt16(static_cast<std::uint16_t>(width));
    stream->writeUInt16(static_cast<std::uint16_t>(height));
    stream->writeByte(kScreenDescriptorFields);
    stream->writeByte(kBackgroundColorIndex);
    stream->writeByte(kPixelAspectRatio);
    // The colours depend on the stream's little-endian setting: the words 0, 255, 65535 become the
    // bytes 00 00 FF 00 FF FF.
    for (const std::uint16_t word : kGlobalColorTableWords) stream->writeUInt16(word);
    checkStream();
}

void GifStreamWriter::writeLoopExtension(const host::HostAnimation& animation) {
    // Without the extension the animation plays once. Status is not tested here, so the caller
    // must do it; a stream error is noticed by a later checkStream.
    if (animation.loopCount == 1) return;
    const std::uint16_t repetitions = repetitionCount(animation.loopCount);
    stream->writeByte(kExtensionIntroducer);
    stream->writeByte(kApplicationExtensionLabel);
    stream->writeByte(kApplicationIdentifierSize);
    stream->writeBlock(kLoopExtensionIdentifier, kApplicationIdentifierSize);
    stream->writeByte(kLoopSubBlockSize);
    stream->writeByte(kLoopSubBlockId);
    // Split by hand, low byte first: 300 repetitions go out as 2C 01. With the id byte they make
    // up the sub-block's three bytes.
    stream->writeByte(static_cast<std::uint8_t>(repetitions & 0xFF));
    stream->writeByte(static_cast<std::uint8_t>(repetitions >> 8));
    stream->writeByte(kBlockTerminator);
}

void GifStreamWriter::writeGraphicControlExtension(std::int32_t delay, std::int32_t disposal) {
    if (!status) return;
    // The transparent flag is set by prepareFrame for the current frame, which must therefore run
    // first. A masked frame that restores the previous one gives 0x01 | 0x0C = 0x0D.
    const std::uint8_t fields =
        (transparent ? kGraphicControlTransparentFlag : 0) | disposalField(disposal);
    stream->writeByte(kExtensionIntroducer);
    stream->writeByte(kGraphicControlLabel);
    stream->writeByte(kGraphicControlBlockSize);
    stream->writeByte(fields);
    stream->writeUInt16(delayField(delay));
    // Written even when the transparency flag is clear.
    stream->writeByte(readAccess->nearestPaletteIndex(host::kReservedTransparentColor));
    stream->writeByte(kBlockTerminator);
    checkStream();
}

void GifStreamWriter::writeImageDescriptor() {
    if (!status) return;
    // The size field holds the table's bits less one, so 256 entries are stored as 7;
    // colorTableBits must be final and at least 1. The interlace flag follows the same setting
    // that picks the row order in writeImageData.
    const std::uint8_t fields = static_cast<std::uint8_t>(colorTableBits - 1) |
                                (interlaced != 0 ? kImageInterlacedFlag : 0) |
                                kImageLocalColorTableFlag;
    stream->writeByte(kImageSeparator);
    // requireWritableFrame has already stopped frames whose position or size would be cut by these
    // casts.
    stream->writeUInt16(static_cast<std::uint16_t>(imageLeft));
    stream->writeUInt16(static_cast<std::uint16_t>(imageTop));
    stream->writeUInt16(static_cast<std::uint16_t>(readAccess->width()));
    stream->writeUInt16(static_cast<std::uint16_t>(readAccess->height()));
    stream->writeByte(fields);
    checkStream();
}

void GifStreamWriter::writeColorTable() {
    if (!status || !readAccess->hasPalette()) return;
    const std::uint16_t entryCount = readAccess->paletteEntryCount();
    const host::PaletteEntry* entries = readAccess->paletteEntries();
    for (std::uint16_t index = 0; index < entryCount; ++index) {
        const std::uint8_t rgb[kColorTableEntrySize] = {entries[index].red, entries[index].green,
                                                        entries[index].blue};
        stream->writeBlock(rgb, sizeof rgb);
    }
    // The table must span the size the descriptor announces; the unused
    // entries are skipped rather than written.
    const std::uint32_t tableEntries = 1u << colorTableBits;
    // Five entries in a 3-bit table leave 8 - 5 = 3 unused, so 9 bytes are skipped. The test also
    // keeps the unsigned subtraction from wrapping.
    if (entryCount < tableEntries) {
        stream->seekRelative((tableEntries - entryCount) * kColorTableEntrySize);
    }
    checkStream();
}

void GifStreamWriter::writeLogicalSizeExtension(std::int32_t width, std::int32_t height) {
    // A size with a zero side is left out of the file.
    if (width == 0 || height == 0) return;
    stream->writeByte(kExtensionIntroducer);
    stream->writeByte(kApplicationExtensionLabel);
    stream->writeByte(kApplicationIdentifierSize);
    stream->writeBlock(kLogicalSizeExtensionIdentifier, kApplicationIdentifierSize);
    // The nine bytes are the id and two 32-bit values.
    stream->writeByte(kLogicalSizeSubBlockSize);
    stream->writeByte(kLogicalSizeSubBlockId);
    stream->writeUInt32(static_cast<std::uint32_t>(width));
    stream->writeUInt32(static_cast<std::uint32_t>(height));
    stream->writeByte(kBlockTerminator);
}

void GifStreamWriter::writeTrailer() {
    if (!status) return;
    stream->writeByte(kTrailer);
    // writeGif returns status after this call, so an error on the very last byte still fails the
    // export.
    checkStream();
}

}  // namespace gif
