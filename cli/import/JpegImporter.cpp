#include "JpegImporter.hpp"

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

#include "GrowingBuffer.hpp"
#include "PixelBudget.hpp"

namespace cli {

namespace {

constexpr std::size_t kRgbChannels = 3;

// libjpeg reports errors by longjmp; the decoder's state lives here, outside
// the functions that call setjmp.
struct JpegReader {
    JpegReader() {
        decompress.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = &onError;
        errors.base.emit_message = &onMessage;
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() {
        if (created) jpeg_destroy_decompress(&decompress);
    }

    struct ErrorManager {
        jpeg_error_mgr base;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX] = "";
    };

    static void onError(j_common_ptr common) {
        auto* errors = reinterpret_cast<ErrorManager*>(common->err);
        errors->base.format_message(common, errors->message);
        std::longjmp(errors->jump, 1);
    }
    // A warning means the data is damaged (libjpeg would fill in grey);
    // treat it as an error. Trace messages (level > 0) are ignored.
    static void onMessage(j_common_ptr common, int level) {
        if (level < 0) onError(common);
    }

    jpeg_decompress_struct decompress{};
    ErrorManager errors{};
    bool created = false;
};

bool readHeader(JpegReader& reader, const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct& decompress = reader.decompress;
    if (setjmp(reader.errors.jump)) return false;
    jpeg_create_decompress(&decompress);
    reader.created = true;
    jpeg_mem_src(&decompress, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decompress, TRUE);
    return true;
}

bool supportedColorSpace(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE || space == JCS_RGB || space == JCS_YCbCr;
}

// Rows go into a buffer that grows as they arrive, so a file that claims a
// huge image but holds little data fails having allocated little.
bool readPixels(JpegReader& reader, GrowingBuffer& rows) {
    jpeg_decompress_struct& decompress = reader.decompress;
    if (setjmp(reader.errors.jump)) return false;
    decompress.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompress);
    const std::size_t rowBytes = std::size_t{decompress.output_width} * kRgbChannels;
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = rows.append(rowBytes);
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    return true;
}

Failure decodeFailure(const JpegReader& reader) {
    return badInput({}, std::string("not a valid JPEG file: ") + reader.errors.message);
}

}  // namespace

Outcome<Picture> importJpeg(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                            const PixelReservation& reservation) {
    JpegReader reader;
    if (!readHeader(reader, bytes)) return decodeFailure(reader);
    const jpeg_decompress_struct& decompress = reader.decompress;
    if (auto refused =
            pixelBudgetExceeded(decompress.image_width, decompress.image_height, maxPixels)) {
        return badInput({}, *refused);
    }
    if (!supportedColorSpace(decompress.jpeg_color_space)) {
        return badInput({}, "JPEG files in CMYK or other print colour spaces are not supported");
    }
    if (auto failure = reservePixels(
            reservation, std::uint64_t{decompress.image_width} * decompress.image_height)) {
        return *failure;
    }
    const host::Size size{static_cast<std::int32_t>(decompress.image_width),
                          static_cast<std::int32_t>(decompress.image_height)};
    GrowingBuffer rows(std::size_t{decompress.image_width} * decompress.image_height *
                       kRgbChannels);
    if (!readPixels(reader, rows)) return decodeFailure(reader);
    return stillPicture(host::HostBitmap(size, host::PixelFormat::Rgb24, rows.release()),
                        host::HostBitmap());
}

}  // namespace cli
