#include "PictureImporter.hpp"

#include <limits>

#include "GifImporter.hpp"
#include "ImageFormat.hpp"
#include "ImageHeader.hpp"
#include "InputFile.hpp"
#include "JpegImporter.hpp"
#include "PixelBudget.hpp"
#include "PngImporter.hpp"

namespace cli {

namespace {

// No input format needs more than this many bytes per pixel (16-bit RGBA
// PNG stored uncompressed), plus one per row (a PNG row's filter byte) and
// room for headers and metadata.
constexpr std::uint64_t kMaxBytesPerPixel = 8;
constexpr std::uint64_t kMaxBytesBesidesPixels = 16 << 20;
// Enough for every signature.
constexpr std::size_t kFormatBytes = 8;

constexpr const char* kUnsupportedFormat = "unsupported format (not a PNG, GIF or JPEG file)";

std::uint64_t saturatingProduct(std::uint64_t left, std::uint64_t right) {
    if (left != 0 && right > std::numeric_limits<std::uint64_t>::max() / left) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return left * right;
}

std::uint64_t saturatingSum(std::uint64_t left, std::uint64_t right) {
    return right > std::numeric_limits<std::uint64_t>::max() - left
               ? std::numeric_limits<std::uint64_t>::max()
               : left + right;
}

// The most bytes an input of `pixels` pixels in `rows` rows can take.
std::uint64_t largestInputOf(std::uint64_t pixels, std::uint64_t rows) {
    return saturatingSum(saturatingSum(saturatingProduct(pixels, kMaxBytesPerPixel), rows),
                         kMaxBytesBesidesPixels);
}

// How long the input may be, once its header is known. A still image's
// header bounds its pixels; a GIF's screen does not bound its frames.
std::uint64_t largestInputFor(ImageFormat format, const ImageHeader& header,
                              std::uint64_t maxPixels) {
    if (format == ImageFormat::Gif) return largestInputOf(maxPixels, 0);
    return largestInputOf(std::uint64_t{header.width} * header.height, header.height);
}

std::string tooLargeReason(ImageFormat format, const ImageHeader& header) {
    if (format == ImageFormat::Gif) {
        return "the file is larger than any image within the pixel budget";
    }
    return "the file is larger than an image of " + std::to_string(header.width) + " x " +
           std::to_string(header.height) + " pixels can be";
}

// Reads the header, without reading beyond the room that headers and
// metadata may take. An input that ends within its header is left to its
// decoder to report.
Outcome<ImageHeader> readHeader(InputFile& input, ImageFormat format) {
    std::size_t resumeAt = 0;
    while (true) {
        ImageHeader header = readImageHeader(format, input.bytes(), resumeAt);
        if (header.state == ImageHeader::State::Malformed) return badInput({}, header.reason);
        if (header.state == ImageHeader::State::Complete || input.ended()) return header;
        if (header.bytesNeeded > kMaxBytesBesidesPixels) {
            return badInput({}, "no image size within the first " +
                                    std::to_string(kMaxBytesBesidesPixels) + " bytes");
        }
        if (auto failure = input.readAtLeast(header.bytesNeeded)) return *failure;
        resumeAt = header.resumeAt;
    }
}

// Reads as much of the input as the format and the budget allow: the
// format from the first bytes, then the claimed size, then the rest.
std::optional<Failure> readWithinBudget(InputFile& input, std::uint64_t maxPixels) {
    if (auto failure = input.readAtLeast(kFormatBytes)) return failure;
    if (input.bytes().empty()) return badInput({}, "the file is empty");
    const ImageFormat format = sniffImageFormat(input.bytes());
    if (format == ImageFormat::Unknown) return badInput({}, kUnsupportedFormat);
    Outcome<ImageHeader> header = readHeader(input, format);
    if (!header.ok()) return header.failure();
    const ImageHeader& claimed = header.value();
    if (claimed.state != ImageHeader::State::Complete) return std::nullopt;
    if (auto refused = pixelBudgetExceeded(claimed.width, claimed.height, maxPixels)) {
        return badInput({}, *refused);
    }
    return input.readRest(largestInputFor(format, claimed, maxPixels),
                          tooLargeReason(format, claimed));
}

Failure aboutFile(Failure failure, const std::string& path) {
    failure.subject = path;
    return failure;
}

}  // namespace

Outcome<Picture> importPictureBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                                    const PixelReservation& reservation) {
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
    return badInput({}, kUnsupportedFormat);
}

Outcome<Picture> importPictureFile(const std::string& path, std::uint64_t maxPixels,
                                   const PixelReservation& reservation) {
    Outcome<InputFile> input = InputFile::open(path);
    if (!input.ok()) return input.failure();
    if (auto failure = readWithinBudget(input.value(), maxPixels)) {
        return aboutFile(*failure, path);
    }
    Outcome<Picture> picture = importPictureBytes(input.value().bytes(), maxPixels, reservation);
    if (picture.ok()) return picture;
    return aboutFile(picture.failure(), path);
}

}  // namespace cli
