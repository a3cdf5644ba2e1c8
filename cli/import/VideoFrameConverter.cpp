#include "VideoFrameConverter.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <utility>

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
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

VideoFrameConverter::VideoFrameConverter(ResizeRequest resize, std::uint64_t maxPixels)
    : resize_(resize), maxPixels_(maxPixels) {}

VideoFrameConverter::~VideoFrameConverter() {
    sws_freeContext(scaler_);
}

Outcome<host::MaskedBitmap> VideoFrameConverter::convert(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const bool alpha = hasAlpha(format);
    scaler_ = sws_getCachedContext(
        scaler_, frame.width, frame.height, format, frame.width, frame.height,
        alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr,
        nullptr);
    if (scaler_ == nullptr) {
        return badInput({}, "not a readable video: its pixel format cannot be converted");
    }
    setColorMatrix(frame, format);
    const host::Size size{frame.width, frame.height};
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    host::MaskedBitmap converted;
    if (!alpha) {
        std::uint8_t* target[] = {bitmap.mutableRow(0)};
        const int strides[] = {static_cast<int>(bitmap.stride())};
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, target, strides);
        converted = host::MaskedBitmap(std::move(bitmap), {});
    } else {
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * kRgbaChannels;
        rgba_.resize(rowBytes * static_cast<std::size_t>(frame.height));
        std::uint8_t* target[] = {rgba_.data()};
        const int strides[] = {static_cast<int>(rowBytes)};
        sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, target, strides);
        converted = splitAlpha(size, rowBytes, std::move(bitmap));
    }
    if (resize_.isRequested()) {
        if (auto failure = resample(converted)) return *failure;
    }
    return converted;
}

void VideoFrameConverter::setColorMatrix(const AVFrame& frame, int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0) return;
    int space = frame.colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB || space == AVCOL_SPC_RESERVED) {
        space = frame.height >= kHighDefinitionRows ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ||
                                  isFullRangeFormat(static_cast<AVPixelFormat>(format))
                              ? 1
                              : 0;
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(space), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, kFixedPointOne,
                             kFixedPointOne);
}

host::MaskedBitmap VideoFrameConverter::splitAlpha(host::Size size, std::size_t rowBytes,
                                                   host::HostBitmap bitmap) {
    host::HostBitmap mask;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* source = rgba_.data() + rowBytes * static_cast<std::size_t>(y);
        std::uint8_t* target = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, source += kRgbaChannels) {
            std::memcpy(target + kRgbChannels * static_cast<std::size_t>(x), source, kRgbChannels);
            if (source[kRgbChannels] >= kTransparentBelow) continue;
            if (mask.isEmpty()) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
            host::setMaskBit(mask.mutableRow(y), x);
        }
    }
    return host::MaskedBitmap(std::move(bitmap), std::move(mask));
}

// Each frame covers the clip's whole picture, so resampling it alone is
// resampling the clip.
std::optional<Failure> VideoFrameConverter::resample(host::MaskedBitmap& bitmap) const {
    host::HostAnimation single;
    single.displaySize = bitmap.sizePixels();
    host::AnimationFrame frame;
    frame.bitmap = std::move(bitmap);
    single.frames.push_back(std::move(frame));
    std::vector<bool> startsScene{true};
    if (auto failure = resampleAnimation(single, startsScene, resize_, maxPixels_)) return failure;
    bitmap = std::move(single.frames.front().bitmap);
    return std::nullopt;
}

}  // namespace cli
