/*
 * Turns decoded video frames into 24-bit RGB bitmaps, with a 1-bit mask where alpha calls for one.
 * For each frame, convert() has prepare() reuse or rebuild the swscale context, then sets the
 * colour matrix on it, scales into RGB or RGBA rows, splits off the alpha and finally resizes if
 * asked. The context, the geometry it was built for and the RGBA scratch buffer are kept between
 * frames, so a converter handles one frame at a time.
 */
#include "VideoFrameConverter.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <utility>

#include "FfmpegLibraries.hpp"
#include "FrameResampling.hpp"
#include "MaskBits.hpp"

namespace cli {

namespace {

constexpr std::uint8_t kTransparentBelow = 128;
constexpr std::size_t kRgbaChannels = 4;
constexpr std::size_t kRgbChannels = 3;
// Players take untagged video of this many rows or more as HD (BT.709).
constexpr int kHighDefinitionRows = 720;
constexpr int kFixedPointOne = 1 << 16;
// The scaler's threads, each converting a band of rows.
constexpr int kScalingThreads = 4;

struct FrameFreer {
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};

// These formats carry full range in the format itself, so they count as such even when the frame's
// own range tag is unset.
bool isFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool hasAlpha(int format) {
    const AVPixFmtDescriptor* descriptor =
        ffmpeg().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

VideoFrameConverter::VideoFrameConverter(ResizeRequest resize, std::uint64_t maxPixels)
    : resize_(resize), maxPixels_(maxPixels) {}

VideoFrameConverter::~VideoFrameConverter() {
    ffmpeg().sws_freeContext(scaler_);
}

Outcome<host::MaskedBitmap> VideoFrameConverter::convert(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const bool alpha = hasAlpha(format);
    if (!prepare(frame, format, alpha)) {
        return badInput({}, "not a readable video: its pixel format cannot be converted");
    }
    // Done for every frame, not just for a new context: the colour tags, unlike size and format,
    // are not part of what prepare() compares.
    setColorMatrix(frame, format);
    const host::Size size{frame.width, frame.height};
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    host::MaskedBitmap converted;
    if (!alpha) {
        if (!scale(frame, bitmap.mutableRow(0), bitmap.stride())) {
            return badInput({}, "not a readable video: a frame cannot be converted");
        }
        // An empty mask stands for a wholly opaque picture.
        converted = host::MaskedBitmap(std::move(bitmap), {});
    } else {
        // The bitmap has no room for alpha, so the scaler writes to the scratch buffer first; a
        // row 640 pixels wide takes 2560 bytes there and 1920 bytes of RGB.
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * kRgbaChannels;
        rgba_.resize(rowBytes * static_cast<std::size_t>(frame.height));
        if (!scale(frame, rgba_.data(), rowBytes)) {
            return badInput({}, "not a readable video: a frame cannot be converted");
        }
        converted = splitAlpha(size, rowBytes, std::move(bitmap));
    }
    if (resize_.isRequested()) {
        if (auto failure = resample(converted)) return *failure;
    }
    return converted;
}

// The scaler converts bands of rows on threads of its own, each band from
// the whole frame, so the pixels are those of one thread.
bool VideoFrameConverter::prepare(const AVFrame& frame, int format, bool alpha) {
    // Alpha needs no comparison, since it follows from the format. After a failed rebuild the
    // context is null, so the stale size and format cannot match and the next frame tries again.
    if (scaler_ != nullptr && frame.width == width_ && frame.height == height_ &&
        format == format_) {
        return true;
    }
    ffmpeg().sws_freeContext(scaler_);
    scaler_ = ffmpeg().sws_alloc_context();
    if (scaler_ == nullptr) return false;
    ffmpeg().av_opt_set_int(scaler_, "srcw", frame.width, 0);
    ffmpeg().av_opt_set_int(scaler_, "srch", frame.height, 0);
    ffmpeg().av_opt_set_int(scaler_, "src_format", format, 0);
    // Target size equals source size: this step changes only the pixel format, and resizing is
    // left to resample().
    ffmpeg().av_opt_set_int(scaler_, "dstw", frame.width, 0);
    ffmpeg().av_opt_set_int(scaler_, "dsth", frame.height, 0);
    ffmpeg().av_opt_set_int(scaler_, "dst_format", alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, 0);
    ffmpeg().av_opt_set_int(
        scaler_, "sws_flags",
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, 0);
    // Options have to be set before sws_init_context(), which builds the context and its threads
    // from them.
    ffmpeg().av_opt_set_int(scaler_, "threads", kScalingThreads, 0);
    if (ffmpeg().sws_init_context(scaler_, nullptr, nullptr) < 0) {
        ffmpeg().sws_freeContext(scaler_);
        scaler_ = nullptr;
        return false;
    }
    width_ = frame.width;
    height_ = frame.height;
    format_ = format;
    alpha_ = alpha;
    return true;
}

bool VideoFrameConverter::scale(const AVFrame& frame, std::uint8_t* target, std::size_t stride) {
    const std::unique_ptr<AVFrame, FrameFreer> out(ffmpeg().av_frame_alloc());
    if (!out) return false;
    out->width = frame.width;
    out->height = frame.height;
    out->format = alpha_ ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // The scaler writes into the caller's rows, which it does not own.
    out->buf[0] = ffmpeg().av_buffer_create(
        target, stride * static_cast<std::size_t>(frame.height), [](void*, std::uint8_t*) {},
        nullptr, 0);
    if (out->buf[0] == nullptr) return false;
    out->data[0] = target;
    out->linesize[0] = static_cast<int>(stride);
    return ffmpeg().sws_scale_frame(scaler_, out.get(), &frame) >= 0;
}

void VideoFrameConverter::setColorMatrix(const AVFrame& frame, int format) {
    const AVPixFmtDescriptor* descriptor =
        ffmpeg().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    // RGB sources have no YUV matrix to choose.
    if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0) return;
    int space = frame.colorspace;
    // Without a usable tag the height decides: 1080 rows get BT.709, 480 rows BT.601. A tagged
    // value passes straight through, as swscale numbers its matrices like the AVCOL_SPC constants.
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB || space == AVCOL_SPC_RESERVED) {
        space = frame.height >= kHighDefinitionRows ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ||
                                  isFullRangeFormat(static_cast<AVPixelFormat>(format))
                              ? 1
                              : 0;
    // The output is full-range RGB (the 1 after the second table), with brightness 0 and contrast
    // and saturation at 1.0 in 16.16 fixed point.
    ffmpeg().sws_setColorspaceDetails(scaler_, ffmpeg().sws_getCoefficients(space), fullRange,
                                      ffmpeg().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                      kFixedPointOne, kFixedPointOne);
}

host::MaskedBitmap VideoFrameConverter::splitAlpha(host::Size size, std::size_t rowBytes,
                                                   host::HostBitmap bitmap) {
    host::HostBitmap mask;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* source = rgba_.data() + rowBytes * static_cast<std::size_t>(y);
        std::uint8_t* target = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, source += kRgbaChannels) {
            std::memcpy(target + kRgbChannels * static_cast<std::size_t>(x), source, kRgbChannels);
            // Set mask bits mean transparent: alpha 127 sets one, 128 does not.
            if (source[kRgbChannels] >= kTransparentBelow) continue;
            // The mask is made at the first transparent pixel, so an opaque frame ends with an
            // empty one, just like a format without alpha.
            if (mask.isEmpty()) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
            host::setMaskBit(mask.mutableRow(y), x);
        }
    }
    return host::MaskedBitmap(std::move(bitmap), std::move(mask));
}

// Each frame covers the clip's whole picture, so resampling it alone is
// resampling the clip.
std::optional<Failure> VideoFrameConverter::resample(host::MaskedBitmap& bitmap) const {
    // resampleAnimation() works on whole animations, so the bitmap is moved into one of a single
    // frame and back out. On failure it is not moved back, and the caller must drop it, as
    // convert() does.
    host::HostAnimation single;
    single.displaySize = bitmap.sizePixels();
    host::AnimationFrame frame;
    frame.bitmap = std::move(bitmap);
    single.frames.push_back(std::move(frame));
    // One entry for the one frame, which starts its own scene.
    std::vector<bool> startsScene{true};
    if (auto failure = resampleAnimation(single, startsScene, resize_, maxPixels_)) return failure;
    bitmap = std::move(single.frames.front().bitmap);
    return std::nullopt;
}

}  // namespace cli
