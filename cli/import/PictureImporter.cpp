#include "PictureImporter.hpp"

#include <algorithm>
#include <limits>

#include "CommandLine.hpp"
#include "GifImporter.hpp"
#include "ImageExtent.hpp"
#include "ImageFormat.hpp"
#include "ImageHeader.hpp"
#include "InputFile.hpp"
#include "JpegImporter.hpp"
#include "PixelBudget.hpp"
#include "PngImporter.hpp"
#include "VideoImporter.hpp"

namespace cli {

namespace {

// No input format needs more than this many bytes per pixel (16-bit RGBA
// PNG stored uncompressed), plus one per row (a PNG row's filter byte) and
// room for headers and metadata.
constexpr std::uint64_t kMaxBytesPerPixel = 8;
constexpr std::uint64_t kMaxBytesBesidesPixels = 16 << 20;
// Enough for every signature.
constexpr std::size_t kFormatBytes = 8;

constexpr const char* kUnsupportedFormat =
    "unsupported format (not a PNG, GIF or JPEG file, nor a video FFmpeg reads)";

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

// How the input is to be read, once its first bytes are known.
enum class InputKind {
    Image,        // one PNG, GIF or JPEG image (or GIF animation)
    ImageStream,  // PNG or JPEG images one after another
    Video,        // a container or stream FFmpeg reads
};

// Reads more of an input whose structure is being walked: twice what is
// held, so that the walks over it add up to a few times its length.
std::optional<Failure> readFurther(InputFile& input) {
    return input.readAtLeast(std::max<std::size_t>(input.bytes().size() * 2, kFormatBytes));
}

// Reads until the first image's extent is known, within the room its header
// allows; nothing when it is cut short or malformed (left to its decoder).
Outcome<std::optional<std::size_t>> firstImageLength(InputFile& input, ImageFormat format,
                                                     std::uint64_t largest) {
    while (true) {
        const ImageExtent extent = measureImage(format, input.bytes(), 0);
        if (extent.state == ImageExtent::State::Complete) return {extent.length};
        if (extent.state == ImageExtent::State::Malformed || input.ended()) {
            return {std::optional<std::size_t>()};
        }
        if (input.bytes().size() >= largest) return {std::optional<std::size_t>()};
        if (auto failure = readFurther(input)) return *failure;
    }
}

// Whether a PNG announces an animation before its image data.
Outcome<bool> isAnimatedPng(InputFile& input) {
    while (true) {
        const PngAnimation animation = pngAnimation(input.bytes());
        if (animation != PngAnimation::Unknown) return animation == PngAnimation::Animated;
        if (input.ended() || input.bytes().size() >= kMaxBytesBesidesPixels) return false;
        if (auto failure = readFurther(input)) return *failure;
    }
}

// Reads as much of the input as the format and the budget allow: the
// format from the first bytes, then the claimed size, then the rest. Video,
// animated PNG and image streams are only recognised here: they are read
// as they are decoded.
Outcome<InputKind> readWithinBudget(InputFile& input, std::uint64_t maxPixels) {
    if (auto failure = input.readAtLeast(kFormatBytes)) return *failure;
    if (input.bytes().empty()) return badInput({}, "the file is empty");
    const ImageFormat format = sniffImageFormat(input.bytes());
    if (format == ImageFormat::Unknown) {
        if (auto failure = input.readAtLeast(kVideoProbeBytes)) return *failure;
        if (isVideoFormat(input.bytes())) return InputKind::Video;
        const std::string unavailable = videoInputUnavailable();
        if (!unavailable.empty()) {
            return badInput({}, std::string(kUnsupportedFormat) + "; " + unavailable);
        }
        return badInput({}, kUnsupportedFormat);
    }
    Outcome<ImageHeader> header = readHeader(input, format);
    if (!header.ok()) return header.failure();
    const ImageHeader& claimed = header.value();
    if (claimed.state != ImageHeader::State::Complete) return InputKind::Image;
    if (auto refused = pixelBudgetExceeded(claimed.width, claimed.height, maxPixels)) {
        return badInput({}, *refused);
    }
    if (format == ImageFormat::Png) {
        Outcome<bool> animated = isAnimatedPng(input);
        if (!animated.ok()) return animated.failure();
        if (animated.value()) return InputKind::Video;
    }
    const std::uint64_t largest = largestInputFor(format, claimed, maxPixels);
    input.reserveWhole(largest);
    if (format != ImageFormat::Gif) {
        Outcome<std::optional<std::size_t>> length = firstImageLength(input, format, largest);
        if (!length.ok()) return length.failure();
        if (length.value()) {
            if (auto failure = input.readAtLeast(*length.value() + kFormatBytes)) return *failure;
            if (imageFormatAt(input.bytes(), *length.value()) != ImageFormat::Unknown &&
                !(format == ImageFormat::Jpeg && isMultiPictureJpeg(input.bytes()))) {
                return InputKind::ImageStream;
            }
        }
    }
    if (auto failure = input.readRest(largest, tooLargeReason(format, claimed))) return *failure;
    return InputKind::Image;
}

// Decodes PNG and JPEG images that follow one another, each a frame that
// stands on its own, reading each as far as its structure reaches and
// letting its bytes go once it is decoded. Every image must be whole and
// nothing but images may follow: a stream cut short fails rather than
// losing its last frame.
Outcome<Picture> importImageStream(InputFile& input, std::uint64_t maxPixels,
                                   const PixelReservation& reservation) {
    Picture stream;
    stream.animated = true;
    stream.framesStandAlone = true;
    stream.animation.loopCount = 0;
    std::uint64_t pixelsUsed = 0;
    for (std::size_t image = 1;; ++image) {
        if (auto failure = input.readAtLeast(kFormatBytes)) return *failure;
        std::vector<std::uint8_t>& bytes = input.bytes();
        if (bytes.empty() && input.ended()) break;
        const ImageFormat format = imageFormatAt(bytes, 0);
        const std::string which = "image " + std::to_string(image) + " of the stream";
        if (format == ImageFormat::Unknown) {
            return badInput({},
                            "the stream goes on with bytes that are not a PNG or JPEG image "
                            "after image " +
                                std::to_string(image - 1));
        }
        std::optional<std::size_t> length;
        while (true) {
            const ImageExtent extent = measureImage(format, bytes, 0);
            if (extent.state == ImageExtent::State::Malformed) {
                return badInput({}, which + " is not a valid image");
            }
            if (extent.state == ImageExtent::State::Complete) {
                length = extent.length;
                break;
            }
            if (input.ended()) return badInput({}, "the stream ends within " + which);
            if (bytes.size() > largestInputOf(maxPixels, 0)) {
                return badInput({}, which + " is larger than any image within the pixel budget");
            }
            if (auto failure = readFurther(input)) return *failure;
        }
        const std::vector<std::uint8_t> imageBytes(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
        const ImageHeader claimed = readImageHeader(format, imageBytes);
        const std::uint64_t claimedPixels = claimed.state == ImageHeader::State::Complete
                                                ? std::uint64_t{claimed.width} * claimed.height
                                                : 0;
        if (pixelsUsed > 0 && pixelsUsed + claimedPixels > maxPixels) {
            return badInput({}, "the stream's images exceed the pixel budget of " +
                                    std::to_string(maxPixels) + " pixels (--max-pixels) at " +
                                    which);
        }
        // Reserved once, as every input is, so that no export waits for pixels
        // while it holds some that another one waits for.
        Outcome<Picture> decoded = importPictureBytes(
            imageBytes, maxPixels - pixelsUsed, image == 1 ? reservation : PixelReservation{});
        if (!decoded.ok()) {
            Failure failure = decoded.failure();
            failure.reason = which + ": " + failure.reason;
            return failure;
        }
        Picture& picture = decoded.value();
        if (image == 1) stream.resolution = picture.resolution;
        for (host::AnimationFrame& frame : picture.animation.frames) {
            const host::Size size = frame.bitmap.bitmap().sizePixels();
            pixelsUsed += std::uint64_t(size.width) * std::uint64_t(size.height);
            host::Size& screen = stream.animation.displaySize;
            screen.width = std::max(screen.width, size.width);
            screen.height = std::max(screen.height, size.height);
            // A stream gives no times: each image waits as a still picture does.
            frame.waitTime = kDefaultDelay;
            stream.animation.frames.push_back(std::move(frame));
        }
    }
    return stream;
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
                                   const PixelReservation& reservation, const ClipRequest& clip,
                                   FramesDecoded* framesDecoded) {
    Outcome<InputFile> input = InputFile::open(path);
    if (!input.ok()) return input.failure();
    Outcome<InputKind> kind = readWithinBudget(input.value(), maxPixels);
    if (!kind.ok()) return aboutFile(kind.failure(), path);
    if (kind.value() != InputKind::Video && clip.part.selectsPart()) {
        return badInput(path,
                        "--start, --duration and --to take a part of a video clip; this "
                        "is no video");
    }
    Outcome<Picture> picture = [&]() -> Outcome<Picture> {
        switch (kind.value()) {
            case InputKind::Video:
                return importVideo(input.value(), path,
                                   VideoRequest{clip, maxPixels, reservation, framesDecoded});
            case InputKind::ImageStream:
                return importImageStream(input.value(), maxPixels, reservation);
            case InputKind::Image:
                break;
        }
        return importPictureBytes(input.value().bytes(), maxPixels, reservation);
    }();
    if (picture.ok()) return picture;
    return aboutFile(picture.failure(), path);
}

}  // namespace cli
