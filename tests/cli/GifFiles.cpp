/*
 * Turns GIF bytes into plain GifFile values and such values back into GIF bytes, both through
 * giflib. Decoding has the whole file read into memory, then copies out the loop count and each
 * frame's place, control values, colours and indices. Encoding collects the bytes in a vector by
 * way of a write callback, in the order the format asks for: screen, loop extension, then control
 * extension, descriptor and rows of each frame. Input that cannot be read gives nullopt, while a
 * failed encoding step throws.
 */
#include "GifFiles.hpp"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

#include "GiflibMemoryDecoder.hpp"
#include "ProgramRun.hpp"

namespace {

// giflib hands back in UserData the vector given to EGifOpen. Returning the full length reports
// success; a smaller number would count as a write error.
int writeBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

std::optional<int> loopRepetitionsOf(const SavedImage& first) {
    // The loop count spans two neighbouring blocks, the application's name and then its data, so
    // the search stops one short of the last block.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
            data.Bytes[0] == 1) {
            // The count is stored low byte first: data bytes 1, 44, 1 give 44 + 256 = 300. A
            // stored 0 is returned as 0, distinct from nullopt for a file without the extension.
            return data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    return std::nullopt;
}

std::vector<int> fileRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // GIF's four interlace passes. A height of 10 gives rows 0 8, then 4, then 2 6, then 1 3 5 7
    // 9. A pass that starts below the last row adds nothing, so small heights need no special
    // case.
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
    }
    return rows;
}

void check(int result, const char* what) {
    if (result == GIF_ERROR) throw std::runtime_error(std::string("giflib: ") + what);
}

}  // namespace

std::optional<GifFile> decodeGif(const std::vector<std::uint8_t>& bytes) {
    const testsupport::GifFileHandle handle = testsupport::slurpGif(bytes);
    if (!handle) return std::nullopt;
    GifFileType* gif = handle.get();
    GifFile file;
    file.screenWidth = gif->SWidth;
    file.screenHeight = gif->SHeight;
    if (gif->ImageCount > 0) file.loopRepetitions = loopRepetitionsOf(gif->SavedImages[0]);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GifFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.interlaced = image.ImageDesc.Interlace;
        GraphicsControlBlock control{};
        // A frame without a control extension keeps the defaults of GifFrame for these three
        // fields.
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.delay = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transparentIndex = control.TransparentColor;
        }
        // A frame's own colour table takes precedence over the global one. With neither, the frame
        // is left without colours.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // ColorCount is the size of the table, padding included, so colors.size() tells how large
        // a table the file holds and not how many colours are used.
        for (int c = 0; map != nullptr && c < map->ColorCount; ++c) {
            frame.colors.push_back({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
        }
        frame.indices.assign(
            image.RasterBits,
            image.RasterBits + static_cast<std::size_t>(frame.width) * frame.height);
        file.frames.push_back(std::move(frame));
    }
    return file;
}

std::optional<GifFile> decodeGifFile(const std::filesystem::path& path) {
    return decodeGif(readFileBytes(path));
}

std::vector<std::uint8_t> encodeGif(const GifFile& file) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &writeBytes, &error);
    if (gif == nullptr) throw std::runtime_error("giflib: EGifOpen");
    // Selects GIF89a, the version that defines the control and application extensions written
    // below.
    EGifSetGifVersion(gif, true);
    // No global colour table is written, so each frame has to bring its own.
    check(EGifPutScreenDesc(gif, file.screenWidth, file.screenHeight, 8, 0, nullptr), "screen");
    if (file.loopRepetitions) {
        // The count is split into low and high byte, the reverse of loopRepetitionsOf, so it must
        // lie within 0 to 65535.
        const GifByteType loop[] = {1, static_cast<GifByteType>(*file.loopRepetitions & 0xFF),
                                    static_cast<GifByteType>(*file.loopRepetitions >> 8)};
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop");
        check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), "loop");
        check(EGifPutExtensionBlock(gif, 3, loop), "loop");
        check(EGifPutExtensionTrailer(gif), "loop");
    }
    for (const GifFrame& frame : file.frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = frame.disposal;
        control.DelayTime = frame.delay;
        control.TransparentColor = frame.transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), "control");
        // GIF tables hold a power of two entries, at least 2, and giflib makes no map of another
        // size. Five colours grow the size from 2 to 4 to 8, and the last three entries stay
        // black.
        int tableSize = 2;
        while (tableSize < static_cast<int>(frame.colors.size())) tableSize *= 2;
        std::vector<GifColorType> colors(tableSize, GifColorType{0, 0, 0});
        for (std::size_t c = 0; c < frame.colors.size(); ++c) {
            colors[c] = {frame.colors[c][0], frame.colors[c][1], frame.colors[c][2]};
        }
        ColorMapObject* map = GifMakeMapObject(tableSize, colors.data());
        check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                               frame.interlaced, map),
              "descriptor");
        // giflib keeps its own copy of the map for the image, so this one can go before the rows
        // are written.
        GifFreeMapObject(map);
        // giflib writes rows in the order it gets them, and the interlace flag alone does not
        // reorder them. The rows therefore have to be handed over in pass order.
        for (const int y : fileRowOrder(frame.height, frame.interlaced)) {
            // EGifPutLine takes a pointer to writable pixels, so it gets a copy of the row and the
            // const frame stays untouched.
            std::vector<GifPixelType> row(
                frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * frame.width,
                frame.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * frame.width);
            check(EGifPutLine(gif, row.data(), frame.width), "line");
        }
    }
    // Closing writes the trailer byte and releases the giflib handle; only then does the vector
    // hold a complete file.
    check(EGifCloseFile(gif, &error), "close");
    return out;
}
