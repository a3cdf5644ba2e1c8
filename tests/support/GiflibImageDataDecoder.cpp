/*
 * Checks LZW image data against an independent decoder by building a complete one-frame GIF around
 * it in memory. minimalGif writes the file, readFromMemory feeds it to giflib piece by piece, and
 * decodeWithGiflib copies the decoded indices out before the giflib handle is closed.
 */
#include "GiflibImageDataDecoder.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace lzw::test {

namespace {

constexpr char kSignature[] = "GIF89a";
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kNoColorTable = 0x00;

// GIF stores 16-bit values low byte first: 300 (0x012C) becomes 2C 01.
void appendUInt16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> minimalGif(const std::vector<std::uint8_t>& imageData,
                                     std::uint16_t width, std::uint16_t height) {
    // strlen leaves out the literal's closing null, which must not reach the file.
    std::vector<std::uint8_t> file(kSignature, kSignature + std::strlen(kSignature));
    appendUInt16(file, width);
    appendUInt16(file, height);
    file.push_back(kNoColorTable);
    file.push_back(0);  // background colour index
    file.push_back(0);  // pixel aspect ratio
    file.push_back(kImageSeparator);
    // The frame starts at 0,0 and has the size of the screen, so it covers it exactly.
    appendUInt16(file, 0);
    appendUInt16(file, 0);
    appendUInt16(file, width);
    appendUInt16(file, height);
    file.push_back(kNoColorTable);
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(kTrailer);
    return file;
}

struct MemoryReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t position;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t available = reader->bytes.size() - reader->position;
    // Clamping the count keeps the position from passing the end, so the subtraction above cannot
    // wrap. At the end of the file the callback returns 0.
    const std::size_t count = std::min(available, static_cast<std::size_t>(length));
    std::memcpy(buffer, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeWithGiflib(
    const std::vector<std::uint8_t>& imageData, std::uint16_t width, std::uint16_t height) {
    const std::vector<std::uint8_t> file = minimalGif(imageData, width, height);
    // The file and the reader are declared before the handle, so they are destroyed after it and
    // outlive giflib's use of them.
    MemoryReader reader{file, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount != 1) return std::nullopt;
    const SavedImage& image = gif->SavedImages[0];
    const std::size_t pixels =
        static_cast<std::size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
    // RasterBits belongs to the giflib handle, which closes on return, so the indices are copied.
    return std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + pixels);
}

}  // namespace lzw::test
