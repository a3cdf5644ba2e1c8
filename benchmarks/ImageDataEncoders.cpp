/*
 * Runs an index buffer through our LZW encoder, giflib or cgif, and finds how many bytes of the
 * result are image data. All three append to one vector owned by the caller: ours through a stream
 * adapter, the libraries through write callbacks that get the vector as their user pointer. The
 * libraries write whole GIFs, so imageDataSize walks the blocks to the image data and counts just
 * that, which makes the sizes comparable. It must be given the same encoder that filled the
 * vector.
 */
#include "ImageDataEncoders.hpp"

#include <cgif.h>
#include <gif_lib.h>

#include <memory>

#include "LzwEncoder.hpp"
#include "OutputStream.hpp"

namespace lzw::benchmark {

namespace {

constexpr std::uint16_t kPixelBits = 8;
constexpr int kPaletteEntries = 1 << kPixelBits;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kColorTableFlag = 0x80;
constexpr std::uint8_t kColorTableSizeMask = 0x07;
constexpr std::size_t kHeaderSize = 6 + 7;
constexpr std::size_t kImageDescriptorSize = 10;

// The host stream interface over a vector the caller keeps between runs.
class VectorOutputStream : public host::OutputStream {
public:
    explicit VectorOutputStream(std::vector<std::uint8_t>& out) : out(out) {}

protected:
    std::uint32_t putBytes(const std::uint8_t* bytes, std::size_t length) override {
        out.insert(out.end(), bytes, bytes + length);
        return host::kStreamErrorNone;
    }

private:
    std::vector<std::uint8_t>& out;
};

bool encodeOurs(const IndexBuffer& buffer, std::vector<std::uint8_t>& out) {
    VectorOutputStream stream(out);
    LzwEncoder encoder;
    encoder.start(stream, kPixelBits);
    for (std::uint32_t y = 0; y < buffer.height; ++y) encoder.compress(buffer.row(y), buffer.width);
    encoder.finish();
    // Read after finish, so that an error in the encoder's last writes counts too.
    return !host::isStreamError(stream.error());
}

int appendFromGiflib(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    // giflib takes a count other than the requested length as a write error.
    return length;
}

struct ColorMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

std::unique_ptr<ColorMapObject, ColorMapDeleter> greyPalette() {
    std::unique_ptr<ColorMapObject, ColorMapDeleter> map(
        GifMakeMapObject(kPaletteEntries, nullptr));
    for (int i = 0; i < kPaletteEntries; ++i) {
        const auto level = static_cast<GifByteType>(i);
        map->Colors[i] = GifColorType{level, level, level};
    }
    return map;
}

bool encodeGiflib(const IndexBuffer& buffer, std::vector<std::uint8_t>& out) {
    // Built during the first call only, which is therefore slower; timeEncoders makes an untimed
    // call first.
    static const auto palette = greyPalette();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendFromGiflib, &error);
    if (gif == nullptr) return false;
    bool ok = EGifPutScreenDesc(gif, buffer.width, buffer.height, kPixelBits, 0, palette.get()) ==
                  GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, buffer.width, buffer.height, false, nullptr) == GIF_OK;
    for (std::uint32_t y = 0; ok && y < buffer.height; ++y) {
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(buffer.row(y)), buffer.width) == GIF_OK;
    }
    // The close stands first in the condition because it must run even after a failed step: it
    // also frees gif.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

int appendFromCgif(void* context, const std::uint8_t* bytes, const std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), bytes, bytes + length);
    return CGIF_OK;
}

bool encodeCgif(const IndexBuffer& buffer, std::vector<std::uint8_t>& out) {
    static std::vector<std::uint8_t> palette = [] {
        std::vector<std::uint8_t> rgb(3 * kPaletteEntries);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i / 3);
        return rgb;
    }();
    CGIF_Config config{};
    config.pGlobalPalette = palette.data();
    config.width = buffer.width;
    config.height = buffer.height;
    config.numGlobalPaletteEntries = kPaletteEntries;
    config.pWriteFn = appendFromCgif;
    config.pContext = &out;
    CGIF* gif = cgif_newgif(&config);
    if (gif == nullptr) return false;
    CGIF_FrameConfig frame{};
    frame.pImageData = const_cast<std::uint8_t*>(buffer.indices.data());
    const bool added = cgif_addframe(gif, &frame) == CGIF_OK;
    return cgif_close(gif) == CGIF_OK && added;
}

// Expects at to be on a sub-block's length byte and returns the position after the zero
// terminator. A length byte of 255 moves on by 256, itself included.
std::size_t skipSubBlocks(const std::vector<std::uint8_t>& gif, std::size_t at) {
    while (at < gif.size() && gif[at] != 0) at += 1 + gif[at];
    return at + 1;
}

std::size_t colorTableSize(std::uint8_t packedFields) {
    if ((packedFields & kColorTableFlag) == 0) return 0;
    // The three size bits hold the exponent less one: packed fields of 0xF7 give 3 << 8 = 768
    // bytes, which is 256 entries of three bytes.
    return 3U << ((packedFields & kColorTableSizeMask) + 1);
}

}  // namespace

const char* encoderName(Encoder encoder) {
    switch (encoder) {
        case Encoder::Ours:
            return "ours";
        case Encoder::Giflib:
            return "giflib";
        case Encoder::Cgif:
            return "cgif";
    }
    return "";
}

bool encodeFrame(Encoder encoder, const IndexBuffer& buffer, std::vector<std::uint8_t>& out) {
    // The encoders only append, so the bytes of the previous run would otherwise stay in front.
    out.clear();
    switch (encoder) {
        case Encoder::Ours:
            return encodeOurs(buffer, out);
        case Encoder::Giflib:
            return encodeGiflib(buffer, out);
        case Encoder::Cgif:
            return encodeCgif(buffer, out);
    }
    return false;
}

std::size_t imageDataSize(Encoder encoder, const std::vector<std::uint8_t>& out) {
    if (encoder == Encoder::Ours) return out.size();
    if (out.size() < kHeaderSize) return 0;
    // Byte 10 holds the screen descriptor's packed fields, after the 6-byte signature and two
    // 16-bit sizes. With a 256-entry table, at becomes 13 + 768 = 781. An extension is an
    // introducer and a label before its sub-blocks, hence the + 2 below.
    std::size_t at = kHeaderSize + colorTableSize(out[10]);
    while (at < out.size() && out[at] == kExtensionIntroducer) at = skipSubBlocks(out, at + 2);
    if (at + kImageDescriptorSize >= out.size() || out[at] != kImageSeparator) return 0;
    // Byte at + 9 holds the image descriptor's packed fields; a local colour table, if there is
    // one, sits before the data. begin is the LZW minimum code size byte, which is not a
    // sub-block, so the walk starts one byte later while the difference still counts it.
    const std::size_t begin = at + kImageDescriptorSize + colorTableSize(out[at + 9]);
    return skipSubBlocks(out, begin + 1) - begin;
}

}  // namespace lzw::benchmark
