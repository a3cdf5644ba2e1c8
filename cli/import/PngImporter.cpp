#include "PngImporter.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "GrowingBuffer.hpp"
#include "IdatInflater.hpp"
#include "IsalLibrary.hpp"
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
constexpr int kAdam7Passes = 7;
constexpr int kWholeImage = -1;
constexpr png_byte kIdatType[] = {'I', 'D', 'A', 'T'};
// A chunk's length and type.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kChunkTypeBytes = sizeof kIdatType;

// The pixels of one Adam7 pass, or of the whole image when it is not
// interlaced.
struct PassSize {
    png_uint_32 columns = 0;
    png_uint_32 rows = 0;
    int pass = kWholeImage;
};

struct DecodedImage {
    host::HostBitmap bitmap;
    host::HostBitmap mask;
};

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
        if (reader->imageData) {
            if (!reader->imageData->read(out, length, reader->streamError))
                png_error(png, reader->streamError.c_str());
            return;
        }
        if (length > reader->input.size() - reader->offset)
            png_error(png, "the file ends too early");
        std::memcpy(out, reader->input.data() + reader->offset, length);
        reader->offset += length;
    }

    const std::vector<std::uint8_t>& input;
    std::size_t offset = 0;
    // From the first IDAT chunk's data on, libpng reads the image data
    // inflated ahead on another thread.
    std::optional<IdatInflater> imageData;
    std::string streamError;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = "";
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int pixelBits = 0;
    bool hasAlpha = false;
    // The decoded rows as they arrive: RGB, or RGBA when the image has
    // alpha, and for interlaced images the seven passes one after another
    // (libpng's own deinterlacing would need the whole image up front).
    std::vector<PassSize> passes;
    std::optional<GrowingBuffer> decoded;
    // libpng writes a whole image row's bytes also for the narrower rows of
    // a pass, so those are read here and only their own pixels kept.
    std::vector<png_byte> passRow;

    int channels() const { return hasAlpha ? kRgbaChannels : kRgbChannels; }
    bool interlaced() const { return !passes.empty() && passes.front().pass != kWholeImage; }

    // The image data's rows, pass by pass, as stored after their filter
    // bytes.
    std::vector<FilteredRows> filteredRows() const {
        std::vector<FilteredRows> rows;
        for (const PassSize& pass : passes) {
            rows.push_back({pass.rows, (std::size_t{pass.columns} * pixelBits + 7) / 8});
        }
        return rows;
    }
    // How far back the byte to the left of a byte lies in a filtered row.
    std::size_t filterUnit() const { return (static_cast<std::size_t>(pixelBits) + 7) / 8; }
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
    int interlaceType = PNG_INTERLACE_NONE;
    png_get_IHDR(png, info, &reader.width, &reader.height, &bitDepth, &colorType, &interlaceType,
                 nullptr, nullptr);
    reader.hasAlpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    reader.pixelBits = bitDepth * png_get_channels(png, info);
    // The stream libpng reads carries the rows inflated and unfiltered
    // ahead, whose checksum would no longer be the file's; that one was
    // checked as they were inflated.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    if (interlaceType == PNG_INTERLACE_NONE) {
        reader.passes.push_back({reader.width, reader.height, kWholeImage});
        return true;
    }
    // libpng skips the passes that hold no pixels of a small image.
    for (int pass = 0; pass < kAdam7Passes; ++pass) {
        const PassSize size{PNG_PASS_COLS(reader.width, pass), PNG_PASS_ROWS(reader.height, pass),
                            pass};
        if (size.columns != 0 && size.rows != 0) reader.passes.push_back(size);
    }
    return true;
}

bool readPixels(PngReader& reader) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) return false;
    const std::size_t channels = static_cast<std::size_t>(reader.channels());
    if (png_get_rowbytes(png, info) != std::size_t{reader.width} * channels) {
        png_error(png, "unexpected row layout after conversion to 8-bit colour");
    }
    const std::size_t rowBytes = std::size_t{reader.width} * channels;
    for (const PassSize& pass : reader.passes) {
        const std::size_t passRowBytes = std::size_t{pass.columns} * channels;
        for (png_uint_32 row = 0; row < pass.rows; ++row) {
            if (pass.pass == kWholeImage) {
                png_read_row(png, reader.decoded->append(rowBytes), nullptr);
                continue;
            }
            png_read_row(png, reader.passRow.data(), nullptr);
            std::memcpy(reader.decoded->append(passRowBytes), reader.passRow.data(), passRowBytes);
        }
    }
    png_read_end(png, info);
    return true;
}

png_uint_32 imageColumn(const PassSize& pass, png_uint_32 column) {
    return pass.pass == kWholeImage ? column : PNG_COL_FROM_PASS_COL(column, pass.pass);
}

png_uint_32 imageRow(const PassSize& pass, png_uint_32 row) {
    return pass.pass == kWholeImage ? row : PNG_ROW_FROM_PASS_ROW(row, pass.pass);
}

// Places the decoded pixels in a bitmap, and those with alpha below 128 in
// a mask (no mask when there are none).
DecodedImage placePixels(PngReader& reader) {
    const host::Size size{static_cast<std::int32_t>(reader.width),
                          static_cast<std::int32_t>(reader.height)};
    const std::size_t channels = static_cast<std::size_t>(reader.channels());
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    host::HostBitmap mask;
    const png_byte* source = reader.decoded->data();
    for (const PassSize& pass : reader.passes) {
        for (png_uint_32 row = 0; row < pass.rows; ++row) {
            const auto y = static_cast<std::int32_t>(imageRow(pass, row));
            std::uint8_t* target = bitmap.mutableRow(y);
            for (png_uint_32 column = 0; column < pass.columns; ++column, source += channels) {
                const auto x = static_cast<std::int32_t>(imageColumn(pass, column));
                std::memcpy(target + kRgbChannels * x, source, kRgbChannels);
                if (!reader.hasAlpha || source[kRgbChannels] >= kTransparentBelow) continue;
                if (mask.isEmpty()) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
                host::setMaskBit(mask.mutableRow(y), x);
            }
        }
    }
    return {std::move(bitmap), std::move(mask)};
}

// Opaque rows in image order already are the bitmap's pixels.
DecodedImage decodedImage(PngReader& reader) {
    if (reader.hasAlpha || reader.interlaced()) return placePixels(reader);
    const host::Size size{static_cast<std::int32_t>(reader.width),
                          static_cast<std::int32_t>(reader.height)};
    return {host::HostBitmap(size, host::PixelFormat::Rgb24, reader.decoded->release()), {}};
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

Outcome<Picture> importPng(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                           const PixelReservation& reservation) {
    // The image data is inflated with ISA-L.
    if (loadIsal() == nullptr) return badInput({}, isalLoadFailure());
    PngReader reader(bytes);
    if (reader.png == nullptr || reader.info == nullptr) {
        return badInput({}, "not enough memory to decode the PNG file");
    }
    if (!readHeader(reader)) return decodeFailure(reader);
    if (auto refused = pixelBudgetExceeded(reader.width, reader.height, maxPixels)) {
        return badInput({}, *refused);
    }
    if (auto failure = reservePixels(reservation, std::uint64_t{reader.width} * reader.height)) {
        return *failure;
    }
    const std::size_t rowBytes = std::size_t{reader.width} * reader.channels();
    reader.decoded.emplace(rowBytes * reader.height);
    if (reader.interlaced()) reader.passRow.resize(rowBytes);
    // libpng stops at the first IDAT chunk, its length and type read.
    if (reader.offset < kChunkHeaderBytes ||
        std::memcmp(bytes.data() + reader.offset - kChunkTypeBytes, kIdatType, kChunkTypeBytes) !=
            0) {
        return badInput({}, "not a valid PNG file: no image data after the header");
    }
    reader.imageData.emplace(bytes, reader.offset, reader.filteredRows(), reader.filterUnit());
    if (!readPixels(reader)) return decodeFailure(reader);
    DecodedImage image = decodedImage(reader);
    reader.decoded.reset();
    Picture picture = stillPicture(std::move(image.bitmap), std::move(image.mask));
    picture.resolution = physicalResolution(reader);
    return picture;
}

}  // namespace cli
