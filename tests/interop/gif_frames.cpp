// Prints what giflib reads from a GIF file as JSON: the logical screen, the
// loop count and every frame's raw palette indices, colour table, position,
// delay, disposal and transparent index. The interoperability suite takes
// this as the reference the other decoders are compared with.

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The array also holds a terminating NUL, so comparisons use the explicit length of 11, which
// leaves it out.
constexpr char kLoopIdentifier[] = "NETSCAPE2.0";
constexpr int kApplicationIdentifierLength = 11;
constexpr int kLoopSubBlockLength = 3;
constexpr GifByteType kLoopSubBlockId = 1;

// Two lowercase digits per byte, high nibble first: 0x4F becomes "4f".
std::string hex(const GifByteType* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Returns a complete JSON value, either a bare null or a string with its own quotes, so callers
// must not quote it again. A table of red and blue gives "ff00000000ff".
std::string paletteHex(const ColorMapObject* map) {
    if (map == nullptr) return "null";
    std::string text = "\"";
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifByteType rgb[3] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
        text += hex(rgb, sizeof rgb);
    }
    return text + "\"";
}

// -1 without a loop extension; the repetition count otherwise.
long loopCount(const ExtensionBlock* blocks, int count) {
    // The loop data sits in the block after the identifier, so the search stops one short of the
    // end; with fewer than two blocks it does not run.
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& block = blocks[i];
        if (block.Function != APPLICATION_EXT_FUNC_CODE ||
            block.ByteCount != kApplicationIdentifierLength ||
            std::memcmp(block.Bytes, kLoopIdentifier, kApplicationIdentifierLength) != 0) {
            continue;
        }
        const ExtensionBlock& data = blocks[i + 1];
        if (data.ByteCount == kLoopSubBlockLength && data.Bytes[0] == kLoopSubBlockId) {
            // The count is little-endian: bytes 01 00 01 give 256. A stored 0 is returned as 0,
            // which stays distinct from the -1 for no loop.
            return data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    return -1;
}

void printFrame(GifFileType* gif, int index) {
    const SavedImage& image = gif->SavedImages[index];
    const GifImageDesc& descriptor = image.ImageDesc;
    GraphicsControlBlock control{};
    // Set before the lookup, so a frame without a graphics control block prints -1 here rather
    // than 0, which is a valid palette index.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    const bool hasControl = DGifSavedExtensionToGCB(gif, index, &control) == GIF_OK;
    std::printf(
        "%s{\"left\":%d,\"top\":%d,\"width\":%d,\"height\":%d,\"interlaced\":%s,"
        "\"control\":%s,\"delay\":%d,\"disposal\":%d,\"transparent\":%d,\"palette\":%s,"
        "\"indices\":\"%s\"}",
        index == 0 ? "" : ",", descriptor.Left, descriptor.Top, descriptor.Width, descriptor.Height,
        descriptor.Interlace ? "true" : "false", hasControl ? "true" : "false", control.DelayTime,
        control.DisposalMode, control.TransparentColor, paletteHex(descriptor.ColorMap).c_str(),
        hex(image.RasterBits, std::size_t(descriptor.Width) * std::size_t(descriptor.Height))
            .c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gif_frames FILE.gif\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (gif == nullptr) {
        std::fprintf(stderr, "gif_frames: %s\n", GifErrorString(error));
        return 1;
    }
    // Reads the whole file into memory; ImageCount and SavedImages are complete only after it
    // succeeds. Nothing goes to stdout before that, so a failed read leaves no partial JSON.
    if (DGifSlurp(gif) != GIF_OK) {
        // The error is read before the close, which frees gif.
        std::fprintf(stderr, "gif_frames: %s\n", GifErrorString(gif->Error));
        DGifCloseFile(gif, &error);
        return 1;
    }
    // giflib attaches extensions to the image that follows them, so a loop extension ahead of the
    // first frame is found there. Without images there is no element 0 to look at.
    const long loop = gif->ImageCount > 0 ? loopCount(gif->SavedImages[0].ExtensionBlocks,
                                                      gif->SavedImages[0].ExtensionBlockCount)
                                          : -1;
    std::printf(
        "{\"version\":\"%s\",\"width\":%d,\"height\":%d,\"background\":%d,\"global\":%s,"
        "\"loop\":%ld,\"frames\":[",
        DGifGetGifVersion(gif), gif->SWidth, gif->SHeight, gif->SBackGroundColor,
        paletteHex(gif->SColorMap).c_str(), loop);
    for (int i = 0; i < gif->ImageCount; ++i) printFrame(gif, i);
    std::printf("]}\n");
    DGifCloseFile(gif, &error);
    return 0;
}
