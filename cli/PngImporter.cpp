#include "PngImporter.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "MaskBits.hpp"
#include "PixelBudget.hpp"

namespace cli {

namespace {

constexpr int kRgbChannels = 3;
constexpr int kRgbaChannels = 4;
constexpr png_byte kTransparentBelow = 128;
// Chunks libpng would read into a buffer of the size their length field
// claims (up to 2 GiB for a file of a few bytes), or inflate without bound.
// None of them changes the pixels, so they are skipped unread.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
constexpr int kChunkNameBytes = 5;  // four letters and a NUL
constexpr int kSkippedChunkCount = sizeof kSkippedChunks / kChunkNameBytes;

// libpng reports errors by longjmp, so everything a decoding step touches
// lives here, outside the functions that call setjmp, and the callbacks
// keep no objects with destructors.
struct PngReader {
    explicit PngReader(const std::vector<std::uint8_t>& bytes) : input(bytes) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &onError, &onWarning);
        if (png == nullptr) return;
        info = png_create_info_struct(png);
        // A damaged ancillary chunk makes the file as corrupt as a damaged
        // critical one; libpng would only warn.
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                    kSkippedChunkCount);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }

    static void onError(png_structp png, png_const_charp message) {
        auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
        std::snprintf(reader->error, sizeof reader->error, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    static void readBytes(png_structp png, png_bytep out, png_size_t length) {
        auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
        if (length > reader->input.size() - reader->offset)
            png_error(png, "the file ends too early");
        std::memcpy(out, reader->input.data() + reader->offset, length);
        reader->offset += length;
    }

    const std::vector<std::uint8_t>& input;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = "";
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
    // Opaque images are decoded straight into the bitmap; others go through
    // an RGBA buffer that is then split into bitmap and mask.
    host::HostBitmap bitmap;
    std::vector<png_byte> rgba;
    std::vector<png_bytep> rows;

    int channels() const { return hasAlpha ? kRgbaChannels : kRgbChannels; }
};

// Reads the header and sets up the transformations that give 8-bit RGB, or
// RGBA when the image has alpha.
bool readHeader(PngReader& reader) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, &PngReader::readBytes);
    png_read_info(png, info);
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &reader.width, &reader.height, &bitDepth, &colorType, nullptr, nullptr,
                 nullptr);
    reader.hasAlpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool readPixels(PngReader& reader) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) return false;
    if (png_get_rowbytes(png, info) != std::size_t{reader.width} * reader.channels()) {
        png_error(png, "unexpected row layout after conversion to 8-bit colour");
    }
    png_read_image(png, reader.rows.data());
    png_read_end(png, info);
    return true;
}

void prepareRows(PngReader& reader) {
    const host::Size size{static_cast<std::int32_t>(reader.width),
                          static_cast<std::int32_t>(reader.height)};
    reader.bitmap = host::HostBitmap(size, host::PixelFormat::Rgb24);
    reader.rows.resize(reader.height);
    if (!reader.hasAlpha) {
        for (std::int32_t y = 0; y < size.height; ++y) reader.rows[y] = reader.bitmap.mutableRow(y);
        return;
    }
    const std::size_t rowBytes = std::size_t{reader.width} * kRgbaChannels;
    reader.rgba.resize(rowBytes * reader.height);
    for (png_uint_32 y = 0; y < reader.height; ++y)
        reader.rows[y] = reader.rgba.data() + y * rowBytes;
}

// Splits the RGBA rows into the bitmap and a mask of the pixels with alpha
// below 128; no mask when there are none.
host::HostBitmap splitAlpha(PngReader& reader) {
    const host::Size size = reader.bitmap.sizePixels();
    host::HostBitmap& bitmap = reader.bitmap;
    host::HostBitmap mask;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const png_byte* source = reader.rows[static_cast<std::size_t>(y)];
        std::uint8_t* target = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, source += kRgbaChannels, target += 3) {
            std::memcpy(target, source, 3);
            if (source[3] >= kTransparentBelow) continue;
            if (mask.isEmpty()) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
            host::setMaskBit(mask.mutableRow(y), x);
        }
    }
    return mask;
}

std::optional<PixelsPerMetre> physicalResolution(const PngReader& reader) {
    png_uint_32 horizontal = 0;
    png_uint_32 vertical = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (!png_get_pHYs(reader.png, reader.info, &horizontal, &vertical, &unit)) return std::nullopt;
    if (unit != PNG_RESOLUTION_METER || horizontal == 0 || vertical == 0) return std::nullopt;
    return PixelsPerMetre{horizontal, vertical};
}

Failure decodeFailure(const PngReader& reader) {
    return badInput({}, std::string("not a valid PNG file: ") + reader.error);
}

}  // namespace

Outcome<Picture> importPng(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels) {
    PngReader reader(bytes);
    if (reader.png == nullptr || reader.info == nullptr) {
        return badInput({}, "not enough memory to decode the PNG file");
    }
    if (!readHeader(reader)) return decodeFailure(reader);
    if (auto refused = pixelBudgetExceeded(reader.width, reader.height, maxPixels)) {
        return badInput({}, *refused);
    }
    prepareRows(reader);
    if (!readPixels(reader)) return decodeFailure(reader);
    host::HostBitmap mask = reader.hasAlpha ? splitAlpha(reader) : host::HostBitmap();
    Picture picture = stillPicture(std::move(reader.bitmap), std::move(mask));
    picture.resolution = physicalResolution(reader);
    return picture;
}

}  // namespace cli
