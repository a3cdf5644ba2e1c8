#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MaskedBitmap.hpp"
#include "Outcome.hpp"
#include "ResizeRequest.hpp"

struct AVFrame;
struct SwsContext;

namespace cli {

// Turns decoded video frames into the bitmaps of the export: RGB converted
// with the stream's colour matrix and range (an untagged stream as players
// take it: BT.709 from 720 rows up, BT.601 below), alpha below half as the
// mask, resampled to the size asked as each is converted. One scaler is
// kept for as long as the frames' layout stays.
class VideoFrameConverter {
public:
    VideoFrameConverter(ResizeRequest resize, std::uint64_t maxPixels);
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;
    ~VideoFrameConverter();

    Outcome<host::MaskedBitmap> convert(const AVFrame& frame);

private:
    // A scaler for the frame's layout: the one kept, or a new one.
    bool prepare(const AVFrame& frame, int format, bool alpha);
    // Converts the frame into rows of stride bytes from target.
    bool scale(const AVFrame& frame, std::uint8_t* target, std::size_t stride);
    void setColorMatrix(const AVFrame& frame, int format);
    host::MaskedBitmap splitAlpha(host::Size size, std::size_t rowBytes, host::HostBitmap bitmap);
    std::optional<Failure> resample(host::MaskedBitmap& bitmap) const;

    ResizeRequest resize_;
    std::uint64_t maxPixels_;
    SwsContext* scaler_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
    bool alpha_ = false;
    std::vector<std::uint8_t> rgba_;
};

// Whether the frames of this pixel format (an AVPixelFormat) carry alpha.
bool hasAlpha(int format);

}  // namespace cli
