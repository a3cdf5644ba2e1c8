#pragma once

#include <cstdint>

#include "GifFilterContract.hpp"

// Bytes of the GIF file format as this writer emits them.
namespace gif {

constexpr char kSignatureGif87a[] = "GIF87a";
constexpr char kSignatureGif89a[] = "GIF89a";
constexpr std::uint8_t kSignatureLength = 6;

// Block introducers and extension labels.
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kApplicationExtensionLabel = 0xFF;
constexpr std::uint8_t kBlockTerminator = 0x00;

// Logical screen descriptor: a global colour table of two entries (size
// field 0), colour resolution 7, not sorted.
constexpr std::uint8_t kScreenGlobalColorTableFlag = 0x80;
constexpr std::uint8_t kScreenColorResolution7 = 0x70;
constexpr std::uint8_t kScreenDescriptorFields =
    kScreenGlobalColorTableFlag | kScreenColorResolution7;
constexpr std::uint8_t kBackgroundColorIndex = 0;
constexpr std::uint8_t kPixelAspectRatio = 0;
// The global colour table goes out as three 16-bit words, giving the entries
// (0, 0, 255) and (0, 255, 255). No frame uses it: each has a local table.
constexpr std::uint16_t kGlobalColorTableWords[] = {0, 255, 65535};

// Application extensions: an 11-byte identifier, then one data sub-block.
constexpr std::uint8_t kApplicationIdentifierSize = 11;
constexpr char kLoopExtensionIdentifier[] = "NETSCAPE2.0";
constexpr std::uint8_t kLoopSubBlockSize = 3;
constexpr std::uint8_t kLoopSubBlockId = 1;
constexpr char kLogicalSizeExtensionIdentifier[] = "VELDRIX 5.0";
constexpr std::uint8_t kLogicalSizeSubBlockSize = 9;
constexpr std::uint8_t kLogicalSizeSubBlockId = 1;

// Graphic control extension.
constexpr std::uint8_t kGraphicControlBlockSize = 4;
constexpr std::uint8_t kGraphicControlTransparentFlag = 0x01;
constexpr std::uint8_t kDisposalRestoreBackgroundField = 0x08;
constexpr std::uint8_t kDisposalRestorePreviousField = 0x0C;

// Image descriptor.
constexpr std::uint8_t kImageInterlacedFlag = 0x40;
constexpr std::uint8_t kImageLocalColorTableFlag = 0x80;

// Widths, heights and positions go into unsigned 16-bit fields.
constexpr bool fitsField(std::int32_t value) {
    return value >= 0 && value <= giflimits::kMaxFieldValue;
}

// Every frame is written as 8-bit palette indices, the widest GIF allows.
constexpr std::uint16_t kFrameBitsPerPixel = giflimits::kMaxColorBits;
constexpr std::uint8_t kColorTableEntrySize = 3;
// A colour table holds 2^(size field + 1) entries: at least two.
constexpr std::uint16_t kMinColorTableBits = 1;

}  // namespace gif
