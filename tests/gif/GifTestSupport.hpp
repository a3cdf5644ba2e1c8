/*
 * Turns per-pixel functions into bitmaps, runs graphics through GraphicExport into a memory stream
 * and reads the bytes back. An export hands back its success flag together with whatever was
 * written, so tests can also examine the output of a failed one. The bytes can then be inspected
 * at three depths: as a list of block names, as fully decoded frames, or as the number of rows
 * that decode from a file cut short. A DecodedGif must pass ok() before its other accessors are
 * used, because they dereference the giflib file directly.
 */
#pragma once

// Building graphics, exporting them with the writer and decoding the result
// with giflib, the independent decoder our output is checked against.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "FilterOptionStore.hpp"
#include "GifBlockWalker.hpp"
#include "GiflibMemoryDecoder.hpp"
#include "HostGraphic.hpp"
#include "MemoryOutputStream.hpp"

namespace gif::testing {

using Bytes = std::vector<std::uint8_t>;
using ColorAt = std::function<host::ColorWord(std::int32_t x, std::int32_t y)>;
using MaskAt = std::function<bool(std::int32_t x, std::int32_t y)>;

// Calls colorAt once per pixel, row by row from the top. The bytes of a pixel are stored as red,
// green, blue, so pixel 2 of a row occupies bytes 6, 7 and 8.
inline host::HostBitmap rgbBitmap(host::Size size, const ColorAt& colorAt) {
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            const host::ColorWord color = colorAt(x, y);
            row[3 * x] = host::redOf(color);
            row[3 * x + 1] = host::greenOf(color);
            row[3 * x + 2] = host::blueOf(color);
        }
    }
    return bitmap;
}

// Goes through rgbBitmap, so a solid image is also Rgb24 and reaches the writer the same way as a
// patterned one.
inline host::HostBitmap solidBitmap(host::Size size, host::ColorWord color) {
    return rgbBitmap(size, [color](std::int32_t, std::int32_t) { return color; });
}

// A 1-bit mask whose set pixels are transparent.
inline host::HostBitmap maskBitmap(host::Size size, const MaskAt& isSet) {
    host::HostBitmap mask(size, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = mask.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 falls in byte 1 with bit 0x80 >> 2 =
            // 0x20. Bits are only ever set here, so the opaque pixels depend on a new bitmap
            // starting out zeroed.
            if (isSet(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return mask;
}

// At most 256 distinct colours, none of them near the reserved one.
inline host::ColorWord patternColor(std::int32_t x, std::int32_t y) {
    // Yields 200 indices, each with its own red value, so the image fits a 256-entry palette
    // without loss. For x = 10, y = 20 the sum 330 gives index 130 and the colour (130, 65, 125).
    // Coordinates must not be negative.
    const std::uint32_t index = static_cast<std::uint32_t>(x * 7 + y * 13) % 200;
    return host::makeColor(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index / 2),
                           static_cast<std::uint8_t>(255 - index));
}

struct ExportResult {
    bool succeeded = false;
    // Filled on failure too, with everything that reached the stream before the export stopped.
    Bytes bytes;
};

struct ExportSettings {
    host::ProgressCallback callback = nullptr;
    void* callerData = nullptr;
    // An empty option is left out of the filter data altogether, which differs from setting it to
    // 0.
    std::optional<std::int32_t> interlacedOption;
    std::optional<std::int32_t> compactColorTablesOption;
    std::uint64_t streamCapacity = UINT64_MAX;
};

// Runs one export from start to end with its own stream and option store, so calls do not
// influence each other.
inline ExportResult exportGraphic(const host::HostGraphic& graphic,
                                  const ExportSettings& settings = {}) {
    host::MemoryOutputStream stream(settings.streamCapacity);
    host::FilterData filterData;
    if (settings.interlacedOption) filterData.push_back({"Interlaced", *settings.interlacedOption});
    if (settings.compactColorTablesOption) {
        filterData.push_back({"CompactColorTables", *settings.compactColorTablesOption});
    }
    // Tests whether an option is present, not its value: an option set to 0 still hands over a
    // store. With neither set, GraphicExport gets a null store, which exercises the writer's own
    // defaults.
    const bool withStore = settings.interlacedOption || settings.compactColorTablesOption;
    // An empty configuration path keeps nothing between tests.
    host::FilterOptionStore store("", &filterData);
    // The caller's graphic is const, so the exporter is given this separate object.
    host::HostGraphic exported = graphic;
    const bool succeeded = GraphicExport(stream, exported, settings.callback, settings.callerData,
                                         withStore ? &store : nullptr);
    return {succeeded, stream.bytes()};
}

inline host::HostAnimation animationOf(std::vector<host::AnimationFrame> frames,
                                       host::Size displaySize, std::uint16_t loopCount) {
    host::HostAnimation animation;
    animation.frames = std::move(frames);
    animation.displaySize = displaySize;
    animation.loopCount = loopCount;
    return animation;
}

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The blocks of a GIF file after its header, in order: "GraphicControl",
// "Image", "Trailer", application extensions by their identifier
// ("NETSCAPE2.0"), and "Truncated" for a block the file ends within.
inline std::vector<std::string> blockNames(const Bytes& bytes) {
    // The label the GIF89a format assigns to graphic control extensions.
    constexpr std::uint8_t kGraphicControlLabel = 0xF9;
    std::vector<std::string> names;
    for (const GifBlock& block : gifBlocks(bytes)) {
        switch (block.kind) {
            case GifBlock::Kind::Trailer:
                names.emplace_back("Trailer");
                break;
            case GifBlock::Kind::Image:
                names.emplace_back("Image");
                break;
            case GifBlock::Kind::Truncated:
                names.emplace_back("Truncated");
                break;
            case GifBlock::Kind::Extension:
                // The application identifier is looked at first. The label decides only for
                // extensions without one, and those other than graphic control are all reported as
                // "Extension".
                if (!block.applicationId.empty()) {
                    names.push_back(block.applicationId);
                } else {
                    names.emplace_back(block.label == kGraphicControlLabel ? "GraphicControl"
                                                                           : "Extension");
                }
                break;
        }
    }
    return names;
}

// A GIF file decoded whole by giflib's DGifSlurp.
class DecodedGif {
public:
    explicit DecodedGif(const Bytes& bytes)
        : handle_(testsupport::slurpGif(bytes)), file_(handle_.get()) {}

    // False when the bytes could not be decoded. The accessors below do not check again, and the
    // references they return point into memory that giflib owns through handle_, so they must not
    // outlive this object.
    bool ok() const { return file_ != nullptr; }
    const GifFileType& file() const { return *file_; }
    int frameCount() const { return file_->ImageCount; }
    const SavedImage& frame(int index) const { return file_->SavedImages[index]; }

    GraphicsControlBlock controlBlock(int index) const {
        GraphicsControlBlock block{};
        // For a frame without a graphic control extension giflib reports an error and leaves the
        // block as it was. The zeroed field would then name palette entry 0 as transparent, so it
        // is set to "none" beforehand.
        block.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(file_, index, &block);
        return block;
    }

    // Pixels are stored row after row without padding: at width 37, pixel (5, 2) is at 2 * 37 + 5
    // = 79. DGifSlurp puts interlaced rows back in place, so y is the image row in either case.
    // The coordinates are not checked.
    std::uint8_t indexAt(int frameIndex, std::int32_t x, std::int32_t y) const {
        const SavedImage& image = frame(frameIndex);
        return image.RasterBits[static_cast<std::size_t>(y) * image.ImageDesc.Width + x];
    }

    host::ColorWord colorAt(int frameIndex, std::int32_t x, std::int32_t y) const {
        const SavedImage& image = frame(frameIndex);
        // A frame's own colour table takes precedence over the global one, as the format demands.
        // At least one of them must exist.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file_->SColorMap;
        const GifColorType entry = map->Colors[indexAt(frameIndex, x, y)];
        return host::makeColor(entry.Red, entry.Green, entry.Blue);
    }

    // The repetition count of the NETSCAPE2.0 extension, if there is one.
    std::optional<std::uint16_t> repetitionCount() const {
        // giflib attaches extensions to the image that follows them, so an extension ahead of the
        // first frame is found in frame 0, and a file without images has nowhere to look.
        if (file_->ImageCount == 0) return std::nullopt;
        const SavedImage& first = frame(0);
        // Looks at neighbouring pairs: giflib stores the identifier and its data sub-block as two
        // entries. Stopping one short keeps i + 1 inside the array, also for zero or one entries.
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& block = first.ExtensionBlocks[i];
            const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3) {
                // Byte 0 is the sub-block's own identifier; the count follows with its low byte
                // first. 0xE7, 0x03 gives 0x03E7 = 999.
                return static_cast<std::uint16_t>(data.Bytes[1] | (data.Bytes[2] << 8));
            }
        }
        return std::nullopt;
    }

private:
    // Must stay declared before file_, whose initialiser reads it: members are initialised in
    // declaration order.
    testsupport::GifFileHandle handle_;
    GifFileType* file_;
};

// The number of rows of the first image that giflib decodes before its
// image data ends; for files cut short after the first image's data.
inline int decodableRowsOfFirstImage(const Bytes& bytes) {
    struct Reader {
        const Bytes& bytes;
        std::size_t position = 0;
    } reader{bytes};
    // InputFunc is a plain function pointer, so the lambda captures nothing and reaches its
    // position through UserData. At the end of the bytes it returns fewer than asked for, which
    // giflib treats as a read error; that is what ends the row loop below.
    const InputFunc read = [](GifFileType* file, GifByteType* buffer, int length) {
        auto* source = static_cast<Reader*>(file->UserData);
        const std::size_t count =
            std::min(source->bytes.size() - source->position, static_cast<std::size_t>(length));
        std::memcpy(buffer, source->bytes.data() + source->position, count);
        source->position += count;
        return static_cast<int>(count);
    };
    int error = 0;
    GifFileType* file = DGifOpen(&reader, read, &error);
    if (file == nullptr) return -1;
    // Stays -1 if no image descriptor is reached, which keeps "no image" apart from 0, an image
    // without a single decodable row.
    int rows = -1;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    // Each extension has to be read to its last sub-block before giflib can find the next record.
    while (DGifGetRecordType(file, &record) == GIF_OK && record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* extension = nullptr;
        DGifGetExtension(file, &code, &extension);
        while (extension != nullptr) DGifGetExtensionNext(file, &extension);
    }
    if (record == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(file) == GIF_OK) {
        std::vector<GifPixelType> line(static_cast<std::size_t>(file->Image.Width));
        rows = 0;
        // Counts rows in the order they are stored, so for an interlaced image the result says
        // nothing about which rows of the picture they are.
        while (rows < file->Image.Height &&
               DGifGetLine(file, line.data(), file->Image.Width) == GIF_OK) {
            ++rows;
        }
    }
    DGifCloseFile(file, &error);
    return rows;
}

}  // namespace gif::testing
