/*
 * Makes the input images of the tests and works out what a correct decoder should see in them. A
 * PngDescription holds raw samples and feeds two separate paths: encodePng packs them and has
 * libpng write the file into memory, while expectedRgba turns the same samples into 8-bit RGBA
 * without libpng, so each can be held against the other. Pictures made by noisyImage enter through
 * rgbaPng. The JPEG pair goes through libjpeg both ways, because lossy levels can only be compared
 * after decoding.
 */
#include "TestImages.hpp"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// The io pointer is the vector that encodePng registers with png_set_write_fn; libpng calls this
// repeatedly and the pieces add up to the file.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The row length is rounded up to whole bytes: 5 grey samples of 2 bits are 10 bits, and (10 + 7)
// / 8 gives 2 bytes. The bytes start at zero because small samples are merged in with OR.
std::vector<png_byte> packRow(const PngDescription& png, int y) {
    const int channels = pngChannels(png.colorType);
    const std::size_t samplesPerRow = static_cast<std::size_t>(png.width) * channels;
    const std::uint16_t* samples = png.samples.data() + samplesPerRow * y;
    std::vector<png_byte> row((samplesPerRow * png.bitDepth + 7) / 8, 0);
    for (std::size_t i = 0; i < samplesPerRow; ++i) {
        if (png.bitDepth == 16) {
            // PNG stores 16-bit samples with the high byte first.
            row[2 * i] = static_cast<png_byte>(samples[i] >> 8);
            row[2 * i + 1] = static_cast<png_byte>(samples[i] & 0xFF);
        } else if (png.bitDepth == 8) {
            row[i] = static_cast<png_byte>(samples[i]);
        } else {
            // Small samples fill a byte from its high bits down. At 2 bits, sample 0 is shifted by
            // 6, sample 3 by 0, and sample 4 starts the next byte with a shift of 6. Depths 1, 2
            // and 4 divide 8, so no sample straddles two bytes, but one too large for its depth
            // would spill into its neighbours.
            const std::size_t bit = i * png.bitDepth;
            const int shift = 8 - png.bitDepth - static_cast<int>(bit % 8);
            row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (samples[i] << shift));
        }
    }
    return row;
}

// 16-bit samples are rounded to the nearest level: 200 gives 83767 / 65535 = 1, where cutting off
// would give 0. For the smaller depths the maximum (1, 3, 15 or 255) divides 255, so the result is
// exact: a 2-bit 2 becomes 170.
std::uint8_t toEightBits(std::uint16_t sample, int bitDepth) {
    if (bitDepth == 16) return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
    return static_cast<std::uint8_t>(sample * 255u / ((1u << bitDepth) - 1));
}

}  // namespace

std::vector<std::uint8_t> encodePng(const PngDescription& description, int compressionLevel) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, which is turned into an exception once its
    // structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test image");
    }
    png_set_write_fn(png, &out, &appendToVector, nullptr);
    png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, description.width, description.height, description.bitDepth,
                 description.colorType,
                 description.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& entry : description.palette) palette.push_back({entry[0], entry[1], entry[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The list may be shorter than the palette; entries beyond its end are opaque.
    if (!description.paletteAlpha.empty()) {
        png_set_tRNS(png, info, description.paletteAlpha.data(),
                     static_cast<int>(description.paletteAlpha.size()), nullptr);
    }
    if (description.transparentSample) {
        png_color_16 color{};
        // The first value goes to both grey and red, as libpng reads only the fields that fit the
        // colour type.
        color.gray = (*description.transparentSample)[0];
        color.red = (*description.transparentSample)[0];
        color.green = (*description.transparentSample)[1];
        color.blue = (*description.transparentSample)[2];
        png_set_tRNS(png, info, nullptr, 0, &color);
    }
    if (description.pixelsPerMetre) {
        png_set_pHYs(png, info, *description.pixelsPerMetre, *description.pixelsPerMetre,
                     PNG_RESOLUTION_METER);
    }
    std::vector<std::vector<png_byte>> rows;
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < description.height; ++y) rows.push_back(packRow(description, y));
    // libpng keeps pointers and not copies, so rows and rowPointers must live until png_write_png
    // has returned.
    for (auto& row : rows) rowPointers.push_back(row.data());
    png_set_rows(png, info, rowPointers.data());
    // The rows are already in the file's own layout, so no transform is asked for.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

RgbaImage expectedRgba(const PngDescription& png) {
    RgbaImage image{png.width, png.height, {}};
    const int channels = pngChannels(png.colorType);
    for (std::size_t i = 0; i < static_cast<std::size_t>(png.width) * png.height; ++i) {
        const std::uint16_t* sample = png.samples.data() + i * channels;
        std::array<std::uint8_t, 4> rgba{};
        switch (png.colorType) {
            case PNG_COLOR_TYPE_PALETTE: {
                const auto& entry = png.palette[sample[0]];
                // With 3 colours and 1 alpha value, index 0 takes that value and indices 1 and 2
                // get 255.
                rgba = {entry[0], entry[1], entry[2],
                        sample[0] < png.paletteAlpha.size() ? png.paletteAlpha[sample[0]]
                                                            : std::uint8_t{255}};
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const std::uint8_t level = toEightBits(sample[0], png.bitDepth);
                std::uint8_t alpha = 255;
                if (channels == 2) alpha = toEightBits(sample[1], png.bitDepth);
                // Compared before scaling: the 16-bit samples 200 and 201 both become level 1, but
                // only the one equal to the transparent sample may vanish.
                if (png.transparentSample && (*png.transparentSample)[0] == sample[0]) alpha = 0;
                rgba = {level, level, level, alpha};
                break;
            }
            default: {
                std::uint8_t alpha = 255;
                if (channels == 4) alpha = toEightBits(sample[3], png.bitDepth);
                // All three raw samples must match; sharing one or two with the transparent colour
                // leaves the pixel opaque.
                if (png.transparentSample && (*png.transparentSample)[0] == sample[0] &&
                    (*png.transparentSample)[1] == sample[1] &&
                    (*png.transparentSample)[2] == sample[2]) {
                    alpha = 0;
                }
                rgba = {toEightBits(sample[0], png.bitDepth), toEightBits(sample[1], png.bitDepth),
                        toEightBits(sample[2], png.bitDepth), alpha};
            }
        }
        image.pixels.push_back(rgba);
    }
    return image;
}

// The bit depth stays at its default of 8, so the bytes become samples unchanged.
PngDescription rgbaPng(const RgbaImage& image) {
    PngDescription png;
    png.width = image.width;
    png.height = image.height;
    png.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (const auto& pixel : image.pixels)
        png.samples.insert(png.samples.end(), pixel.begin(), pixel.end());
    return png;
}

// Red rises from left to right, green from top to bottom and blue along the diagonal, each with
// noise of up to 20 either way. In a 24 by 16 image, the pixel at (12, 8) has 127 in all three
// channels before the noise.
RgbaImage noisyImage(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    RgbaImage image{width, height, {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto clamp = [](int value) {
                return static_cast<std::uint8_t>(std::min(255, std::max(0, value)));
            };
            // The values in braces are evaluated from left to right, which fixes the order in
            // which the channels draw their noise.
            image.pixels.push_back(
                {clamp(x * 255 / width + noise(random)), clamp(y * 255 / height + noise(random)),
                 clamp((x + y) * 127 / (width + height) + 64 + noise(random)), 255});
        }
    }
    return image;
}

// The levels must hold width * height bytes, row by row.
std::vector<std::uint8_t> encodeGrayJpeg(int width, int height,
                                         const std::vector<std::uint8_t>& levels) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and leaves it to the caller to free.
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = 1;
    compress.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first; the quality comes
    // after, or the defaults would overwrite it.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 90, TRUE);
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(levels.data() + compress.next_scanline * width);
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    // The buffer and its size are final only after jpeg_finish_compress.
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return jpeg;
}

std::vector<std::uint8_t> decodeGrayJpeg(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&decompress, TRUE);
    jpeg_start_decompress(&decompress);
    // The output size is known once decompression has started. One byte per pixel is enough only
    // for a grey JPEG.
    std::vector<std::uint8_t> levels(decompress.output_width * decompress.output_height);
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = levels.data() + decompress.output_scanline * decompress.output_width;
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    return levels;
}

// A palette image stores one index per pixel however many colour components its entries have. Any
// value not listed counts as RGBA.
int pngChannels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}
