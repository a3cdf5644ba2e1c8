/*
 * Turns an input file into a picture by reading it under a size limit, recognising its format from
 * the content and passing it to the matching decoder.
 */
#include "PictureImporter.hpp"

#include "GifImporter.hpp"
#include "ImageFormat.hpp"
#include "InputFile.hpp"
#include "JpegImporter.hpp"
#include "PngImporter.hpp"

namespace cli {

namespace {

// No input format needs more than this many bytes per pixel (16-bit RGBA
// PNG stored uncompressed), plus room for headers and metadata.
constexpr std::uint64_t kMaxBytesPerPixel = 8;
// Added once per file: with maxPixels of 1,000,000 the limit is 8,000,000 + 16,777,216 =
// 24,777,216 bytes.
constexpr std::uint64_t kMaxBytesBesidesPixels = 16 << 20;

}  // namespace

Outcome<Picture> importPictureBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                                    const PixelReservation& reservation) {
    // The content decides, not the file name, so a PNG named "a.gif" is still decoded as PNG.
    switch (sniffImageFormat(bytes)) {
        case ImageFormat::Png:
            return importPng(bytes, maxPixels, reservation);
        case ImageFormat::Gif:
            return importGif(bytes, maxPixels, reservation);
        case ImageFormat::Jpeg:
            return importJpeg(bytes, maxPixels, reservation);
        case ImageFormat::Unknown:
            break;
    }
    // The subject stays empty because bytes have no name; importPictureFile() fills in the path.
    return badInput({}, "unsupported format (not a PNG, GIF or JPEG file)");
}

Outcome<Picture> importPictureFile(const std::string& path, std::uint64_t maxPixels,
                                   const PixelReservation& reservation) {
    Outcome<std::vector<std::uint8_t>> bytes =
        readInputFile(path, maxPixels * kMaxBytesPerPixel + kMaxBytesBesidesPixels);
    if (!bytes.ok()) return bytes.failure();
    Outcome<Picture> picture = importPictureBytes(bytes.value(), maxPixels, reservation);
    if (picture.ok()) return picture;
    Failure failure = picture.failure();
    failure.subject = path;
    return failure;
}

}  // namespace cli
