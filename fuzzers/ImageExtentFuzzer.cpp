// Walks the structure of arbitrary bytes as PNG and JPEG images one after
// another, as gifexport does to tell the images of a stream apart: nothing
// may read past the bytes, and an extent found complete lies within them
// and starts with the image's signature.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzProperty.hpp"
#include "ImageExtent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    cli::isMultiPictureJpeg(bytes);
    cli::pngAnimation(bytes);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const cli::ImageFormat format = cli::imageFormatAt(bytes, offset);
        if (format == cli::ImageFormat::Unknown) break;
        const cli::ImageExtent extent = cli::measureImage(format, bytes, offset);
        if (extent.state != cli::ImageExtent::State::Complete) break;
        if (extent.length == 0 || extent.length > bytes.size() - offset) {
            fuzz::fail("a complete image reaches beyond the bytes");
        }
        offset += extent.length;
    }
    return 0;
}
