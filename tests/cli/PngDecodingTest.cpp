// The PNG importer inflates the image data on a thread of its own and hands
// libpng the same bytes as stored blocks: every colour type, bit depth,
// transparency, interlacing, split and empty IDAT chunks and compression
// level must decode pixel for pixel as libpng decodes the file itself; a
// damaged or cut stream fails as bad input wherever it breaks.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MaskBits.hpp"
#include "PngImporter.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kPixelBudget = std::uint64_t{1} << 24;
constexpr png_byte kTransparentBelow = 128;

struct Variant {
    const char* name;
    int colorType;
    int bitDepth;
    int interlace;
    bool transparency;
    int width;
    int height;
    int compressionLevel;
    // Bytes of compressed data per IDAT chunk: small values give many
    // chunks.
    std::size_t idatBytes;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// libpng's own choice of row filters, or one filter for every row.
constexpr int kLibpngFilters = -1;

Bytes encode(const Variant& variant, int filters = kLibpngFilters) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &appendBytes, &flushNothing);
    png_set_compression_level(png, variant.compressionLevel);
    png_set_compression_buffer_size(png, variant.idatBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(variant.width),
                 static_cast<png_uint_32>(variant.height), variant.bitDepth, variant.colorType,
                 variant.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (filters != kLibpngFilters) png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    const int levels = 1 << variant.bitDepth;
    if (variant.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(static_cast<std::size_t>(levels));
        for (int i = 0; i < levels; ++i) {
            palette[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i * 37),
                                                    static_cast<png_byte>(255 - i * 11),
                                                    static_cast<png_byte>(i * 91)};
        }
        png_set_PLTE(png, info, palette.data(), levels);
        if (variant.transparency) {
            std::vector<png_byte> alpha(static_cast<std::size_t>(levels));
            for (int i = 0; i < levels; ++i)
                alpha[static_cast<std::size_t>(i)] = static_cast<png_byte>(i * 255 / (levels - 1));
            png_set_tRNS(png, info, alpha.data(), levels, nullptr);
        }
    } else if (variant.transparency) {
        png_color_16 key{};
        key.gray = static_cast<png_uint_16>(levels / 3);
        key.red = key.gray;
        key.green = key.gray;
        key.blue = key.gray;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const int samples = variant.width * channelsOf(variant.colorType);
    const std::size_t rowBytes = (static_cast<std::size_t>(samples) * variant.bitDepth + 7) / 8;
    std::vector<Bytes> rows(static_cast<std::size_t>(variant.height), Bytes(rowBytes));
    std::uint32_t state = 12345;
    for (int y = 0; y < variant.height; ++y) {
        for (std::size_t i = 0; i < rowBytes; ++i) {
            state = state * 1103515245U + 12345U;
            // Runs and repeats as well as noise, so that every filter and
            // match length turns up.
            const int smooth = (y + static_cast<int>(i) / 7) & 0xff;
            rows[static_cast<std::size_t>(y)][i] =
                static_cast<png_byte>((state >> 24) % 4 == 0 ? state >> 16 : smooth);
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Reading {
    const Bytes* bytes;
    std::size_t offset = 0;
};

void readFrom(png_structp png, png_bytep out, png_size_t length) {
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    if (length > reading->bytes->size() - reading->offset) png_error(png, "ends early");
    std::memcpy(out, reading->bytes->data() + reading->offset, length);
    reading->offset += length;
}

// libpng's own decoding of the file to 8-bit RGB or RGBA.
struct Reference {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes pixels;
};

Reference decodeWithLibpng(const Bytes& file) {
    Reference reference;
    Reading reading{&file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reading, &readFrom);
    png_read_png(png, info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_SCALE_16 | PNG_TRANSFORM_GRAY_TO_RGB,
                 nullptr);
    reference.width = static_cast<int>(png_get_image_width(png, info));
    reference.height = static_cast<int>(png_get_image_height(png, info));
    reference.channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(reference.width) * reference.channels;
    for (int y = 0; y < reference.height; ++y) {
        reference.pixels.insert(reference.pixels.end(), rows[y], rows[y] + rowBytes);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return reference;
}

class PngDecoding : public ::testing::TestWithParam<Variant> {};

// The importer's picture of the file against libpng's own decoding of it:
// colours and the mask of alpha below half.
void expectMatchesLibpng(const Bytes& file) {
    const Reference reference = decodeWithLibpng(file);
    ASSERT_GT(reference.width, 0);
    auto decoded = cli::importPng(file, kPixelBudget);
    ASSERT_TRUE(decoded.ok()) << decoded.failure().reason;
    const host::MaskedBitmap& image = decoded.value().animation.frame(0).bitmap;
    ASSERT_EQ(image.sizePixels().width, reference.width);
    ASSERT_EQ(image.sizePixels().height, reference.height);
    const bool alpha = reference.channels == 4;
    bool anyTransparent = false;
    for (int y = 0; y < reference.height; ++y) {
        const std::uint8_t* row = image.bitmap().row(y);
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* expected =
                reference.pixels.data() +
                (static_cast<std::size_t>(y) * reference.width + x) * reference.channels;
            ASSERT_EQ(0, std::memcmp(row + 3 * x, expected, 3)) << "pixel " << x << "," << y;
            const bool transparent = alpha && expected[3] < kTransparentBelow;
            anyTransparent = anyTransparent || transparent;
            const bool masked = !image.mask().isEmpty() && host::maskBitSet(image.mask().row(y), x);
            ASSERT_EQ(masked, transparent) << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(anyTransparent, !image.mask().isEmpty());
}

TEST_P(PngDecoding, MatchesLibpngPixelForPixel) {
    const Bytes file = encode(GetParam());
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(decodeWithLibpng(file).width, GetParam().width);
    expectMatchesLibpng(file);
}

constexpr int kNone = PNG_INTERLACE_NONE;
constexpr int kAdam7 = PNG_INTERLACE_ADAM7;

INSTANTIATE_TEST_SUITE_P(
    Variants, PngDecoding,
    ::testing::Values(
        Variant{"Gray1", PNG_COLOR_TYPE_GRAY, 1, kNone, false, 37, 11, 6, 8192},
        Variant{"Gray2Adam7", PNG_COLOR_TYPE_GRAY, 2, kAdam7, false, 13, 9, 6, 8192},
        Variant{"Gray4Key", PNG_COLOR_TYPE_GRAY, 4, kNone, true, 21, 17, 6, 8192},
        Variant{"Gray8", PNG_COLOR_TYPE_GRAY, 8, kNone, false, 64, 48, 9, 8192},
        Variant{"Gray16KeyAdam7", PNG_COLOR_TYPE_GRAY, 16, kAdam7, true, 31, 29, 6, 8192},
        Variant{"GrayAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, kNone, false, 40, 30, 6, 8192},
        Variant{"GrayAlpha16Adam7", PNG_COLOR_TYPE_GRAY_ALPHA, 16, kAdam7, false, 9, 7, 6, 8192},
        Variant{"Rgb8", PNG_COLOR_TYPE_RGB, 8, kNone, false, 300, 200, 6, 8192},
        Variant{"Rgb8Stored", PNG_COLOR_TYPE_RGB, 8, kNone, false, 300, 200, 0, 8192},
        Variant{"Rgb8TinyChunks", PNG_COLOR_TYPE_RGB, 8, kNone, false, 90, 70, 6, 64},
        Variant{"Rgb8KeyAdam7", PNG_COLOR_TYPE_RGB, 8, kAdam7, true, 77, 51, 6, 512},
        Variant{"Rgb16", PNG_COLOR_TYPE_RGB, 16, kNone, false, 50, 40, 6, 8192},
        Variant{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, kNone, false, 120, 80, 6, 8192},
        Variant{"Rgba16Adam7", PNG_COLOR_TYPE_RGB_ALPHA, 16, kAdam7, false, 33, 19, 6, 8192},
        Variant{"Palette1", PNG_COLOR_TYPE_PALETTE, 1, kNone, false, 45, 5, 6, 8192},
        Variant{"Palette2Alpha", PNG_COLOR_TYPE_PALETTE, 2, kNone, true, 19, 23, 6, 8192},
        Variant{"Palette4Adam7", PNG_COLOR_TYPE_PALETTE, 4, kAdam7, false, 6, 6, 6, 8192},
        Variant{"Palette8AlphaAdam7", PNG_COLOR_TYPE_PALETTE, 8, kAdam7, true, 100, 3, 6, 8192},
        Variant{"OnePixel", PNG_COLOR_TYPE_RGB, 8, kNone, false, 1, 1, 6, 8192},
        Variant{"OnePixelAdam7", PNG_COLOR_TYPE_RGB_ALPHA, 8, kAdam7, false, 1, 1, 6, 8192},
        // More than one stored block (65535 bytes) of rows.
        Variant{"Rgb8Large", PNG_COLOR_TYPE_RGB, 8, kNone, false, 700, 500, 1, 1 << 20}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

void expectSamePixels(const Bytes& file) {
    const Reference reference = decodeWithLibpng(file);
    ASSERT_GT(reference.width, 0);
    auto decoded = cli::importPng(file, kPixelBudget);
    ASSERT_TRUE(decoded.ok()) << decoded.failure().reason;
    const host::HostBitmap& bitmap = decoded.value().animation.frame(0).bitmap.bitmap();
    ASSERT_EQ(reference.channels, 3);
    for (int y = 0; y < reference.height; ++y) {
        const std::size_t rowBytes = static_cast<std::size_t>(reference.width) * 3;
        ASSERT_EQ(0, std::memcmp(bitmap.row(y), reference.pixels.data() + y * rowBytes, rowBytes))
            << "row " << y;
    }
}

std::uint32_t bigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

void appendBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // zlib takes a null buffer as asking for the initial value.
    uLong crc = crc32(0L, out.data() + 4, 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
    return out;
}

// The file with its image data gathered, and rewritten as the IDAT chunks
// `layout` makes of it.
template <typename Layout>
Bytes withImageData(const Bytes& file, Layout layout) {
    constexpr std::size_t kSignatureBytes = 8;
    Bytes head(file.begin(), file.begin() + kSignatureBytes);
    Bytes data;
    Bytes tail;
    for (std::size_t at = kSignatureBytes; at + 12 <= file.size();) {
        const std::size_t length = bigEndian(file.data() + at);
        const Bytes whole(file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
            data.insert(data.end(), whole.begin() + 8, whole.end() - 4);
        } else {
            Bytes& into = data.empty() ? head : tail;
            into.insert(into.end(), whole.begin(), whole.end());
        }
        at += 12 + length;
    }
    Bytes out = head;
    for (const Bytes& piece : layout(data)) {
        const Bytes idat = chunk("IDAT", piece);
        out.insert(out.end(), idat.begin(), idat.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The first IDAT chunk, whose length libpng reads before the inflating
// starts, may be empty, longer than the data inflated ahead (padded after
// the compressed stream) or cut anywhere.
TEST(PngDecodingLayouts, AnyIdatChunkLayoutDecodesAsLibpngDecodesIt) {
    const Bytes file = encode({"Rgb", PNG_COLOR_TYPE_RGB, 8, kNone, false, 41, 23, 0, 1 << 20});
    ASSERT_FALSE(file.empty());
    expectSamePixels(withImageData(file, [](const Bytes& data) {
        return std::vector<Bytes>{{}, data, {}};
    }));
    expectSamePixels(withImageData(file, [](const Bytes& data) {
        Bytes padded = data;
        padded.resize(data.size() * 3, 0);
        return std::vector<Bytes>{padded};
    }));
    for (std::size_t split = 1; split < 200; split += 13) {
        expectSamePixels(withImageData(file, [split](const Bytes& data) {
            return std::vector<Bytes>{
                Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(split)),
                Bytes(data.begin() + static_cast<std::ptrdiff_t>(split), data.end())};
        }));
    }
}

// Every cut of the file's image data and every damaged byte in it fails as
// bad input, never as a picture.
TEST(PngDecodingFailures, CutOrDamagedImageDataFails) {
    const Bytes file =
        encode({"Rgb8TinyChunks", PNG_COLOR_TYPE_RGB, 8, kNone, false, 30, 20, 6, 64});
    ASSERT_FALSE(file.empty());
    const char kIdat[] = "IDAT";
    const std::size_t firstIdat = static_cast<std::size_t>(
        std::search(file.begin(), file.end(), kIdat, kIdat + 4) - file.begin());
    for (std::size_t cut = firstIdat; cut < file.size(); cut += 7) {
        const Bytes shorter(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(cli::importPng(shorter, kPixelBudget).ok()) << "cut at " << cut;
        Bytes damaged = file;
        damaged[cut] ^= 0x24;
        EXPECT_FALSE(cli::importPng(damaged, kPixelBudget).ok()) << "damaged at " << cut;
    }
}

// A damaged zlib stream in chunks whose CRCs are sound fails as bad input:
// a wrong header (check, method, window size, preset dictionary), a damaged
// Adler-32, also when it lies in an IDAT chunk of its own, and damaged
// deflate data, stored or compressed, wherever the chunks split it.
TEST(PngDecodingFailures, DamagedStreamInSoundChunksFails) {
    // The header's two bytes, their check made good, and a fault in each.
    const std::uint8_t kHeaders[][2] = {{0x78, 0x02}, {0x79, 0x9f}, {0x88, 0x0e}, {0x78, 0xbb}};
    constexpr std::size_t kHeaderBytes = 2;
    constexpr std::size_t kAdlerBytes = 4;
    for (const int level : {0, 6}) {
        const Bytes file =
            encode({"Rgb8", PNG_COLOR_TYPE_RGB, 8, kNone, false, 30, 20, level, 1 << 20});
        ASSERT_FALSE(file.empty());
        std::size_t streamBytes = 0;
        withImageData(file, [&](const Bytes& data) {
            streamBytes = data.size();
            return std::vector<Bytes>{data};
        });
        const auto damaged = [&](auto damage, std::size_t chunkBytes) {
            return withImageData(file, [&](const Bytes& data) {
                Bytes stream = data;
                damage(stream);
                std::vector<Bytes> chunks;
                // The Adler-32 in a chunk of its own when the chunks are
                // large.
                const std::size_t body = stream.size() - kAdlerBytes;
                for (std::size_t at = 0; at < body; at += chunkBytes) {
                    const std::size_t end = std::min(body, at + chunkBytes);
                    chunks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                        stream.begin() + static_cast<std::ptrdiff_t>(end));
                }
                chunks.emplace_back(stream.end() - kAdlerBytes, stream.end());
                return chunks;
            });
        };
        for (const std::size_t chunkBytes :
             {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", chunks of " +
                         std::to_string(chunkBytes));
            // Split as it is, the stream still decodes.
            expectSamePixels(damaged([](Bytes&) {}, chunkBytes));
            for (const auto& header : kHeaders) {
                EXPECT_FALSE(cli::importPng(damaged(
                                                [&](Bytes& stream) {
                                                    stream[0] = header[0];
                                                    stream[1] = header[1];
                                                },
                                                chunkBytes),
                                            kPixelBudget)
                                 .ok())
                    << "header " << int{header[0]} << " " << int{header[1]};
            }
            const Bytes wrongAdler = damaged([](Bytes& stream) { stream.back() ^= 1; }, chunkBytes);
            EXPECT_FALSE(cli::importPng(wrongAdler, kPixelBudget).ok());
            // The last byte of deflate data may end in unused bits.
            for (std::size_t at = kHeaderBytes; at + kAdlerBytes + 1 < streamBytes; at += 9) {
                const Bytes wrongData =
                    damaged([at](Bytes& stream) { stream[at] ^= 0x24; }, chunkBytes);
                EXPECT_FALSE(cli::importPng(wrongData, kPixelBudget).ok()) << "damaged at " << at;
            }
        }
    }
}

// The importer undoes the row filters itself: every filter type on every
// width a pixel can take in a filtered row (under a byte, 1, 2, 3, 4, 6 and
// 8 bytes), whole and interlaced, decodes as libpng decodes it.
TEST(PngDecodingFilters, EveryFilterOnEveryPixelWidthDecodesAsLibpngDecodesIt) {
    const Variant variants[] = {
        {"Gray4", PNG_COLOR_TYPE_GRAY, 4, kNone, false, 37, 9, 6, 8192},
        {"Gray8", PNG_COLOR_TYPE_GRAY, 8, kNone, false, 33, 9, 6, 8192},
        {"GrayAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, kNone, false, 31, 9, 6, 8192},
        {"Rgb8", PNG_COLOR_TYPE_RGB, 8, kNone, false, 29, 9, 6, 8192},
        {"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, kNone, false, 27, 9, 6, 8192},
        {"Rgb16", PNG_COLOR_TYPE_RGB, 16, kNone, false, 25, 9, 6, 8192},
        {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, kNone, false, 23, 9, 6, 8192},
        {"Rgb8Adam7", PNG_COLOR_TYPE_RGB, 8, kAdam7, false, 21, 19, 6, 8192},
    };
    for (const int filter :
         {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
        for (const Variant& variant : variants) {
            SCOPED_TRACE(std::string(variant.name) + " filter " + std::to_string(filter));
            const Bytes file = encode(variant, filter);
            ASSERT_FALSE(file.empty());
            expectMatchesLibpng(file);
        }
    }
}

// A row of an unknown filter type fails as bad input wherever it lies, though
// every chunk and the compressed stream are sound.
TEST(PngDecodingFailures, UnknownFilterTypeFails) {
    constexpr int kWidth = 20;
    constexpr int kHeight = 10;
    const Bytes file =
        encode({"Rgb8", PNG_COLOR_TYPE_RGB, 8, kNone, false, kWidth, kHeight, 6, 8192});
    ASSERT_FALSE(file.empty());
    constexpr std::size_t kRowBytes = 1 + 3 * kWidth;
    const auto withFilterByte = [&](int row, int type) {
        return withImageData(file, [&](const Bytes& data) {
            Bytes rows(kRowBytes * kHeight);
            uLongf rowsSize = rows.size();
            EXPECT_EQ(Z_OK, uncompress(rows.data(), &rowsSize, data.data(), data.size()));
            if (type >= 0)
                rows[static_cast<std::size_t>(row) * kRowBytes] = static_cast<std::uint8_t>(type);
            Bytes packed(compressBound(rows.size()));
            uLongf packedSize = packed.size();
            EXPECT_EQ(Z_OK, compress2(packed.data(), &packedSize, rows.data(), rows.size(), 6));
            packed.resize(packedSize);
            return std::vector<Bytes>{packed};
        });
    };
    // Inflated and compressed again as it is, the file still decodes.
    expectSamePixels(withFilterByte(0, -1));
    for (const int row : {0, 4, kHeight - 1}) {
        for (const int type : {5, 0xff}) {
            EXPECT_FALSE(cli::importPng(withFilterByte(row, type), kPixelBudget).ok())
                << "row " << row << " filter type " << type;
        }
    }
}

}  // namespace
