#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClipSelection.hpp"
#include "FrameRate.hpp"
#include "FramesDecoded.hpp"
#include "InputFile.hpp"
#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"
#include "ResizeRequest.hpp"

namespace cli {

// Bytes enough to recognise a container or stream by its start.
constexpr std::size_t kVideoProbeBytes = 4096;

// Whether FFmpeg's demuxers recognise the first bytes with confidence as a
// container or stream they read (MP4, WebM, Matroska, MOV, AVI, y4m,
// animated PNG...). Names and extensions play no part.
bool isVideoFormat(const std::vector<std::uint8_t>& firstBytes);

// Why no clip can be read, when FFmpeg's libraries cannot be loaded; empty
// when they can. They are loaded the first time a clip is looked for.
std::string videoInputUnavailable();

// What part of a clip to take and at what frame rate.
struct ClipRequest {
    ClipSelection part;
    // Resample the timeline to this rate; nothing keeps the clip's timing.
    std::optional<animation::FrameRate> frameRate;
    // The size each frame is resampled to as it is decoded, so that a clip
    // is held at the size it is exported at (the picture says so).
    ResizeRequest resize;
};

struct VideoRequest {
    ClipRequest clip;
    std::uint64_t maxPixels = 0;
    PixelReservation reservation;
    // Told the frames kept so far and how many the clip should give.
    FramesDecoded* framesDecoded = nullptr;
};

// Reads the best video stream of the input through once into an animated
// picture whose frames are read again when they are gone over (the
// picture's clip): which frames are shown and their delays come from the
// timestamps, and the frames are converted to RGB with the stream's colour
// matrix and range (an untagged stream as players take it: BT.709 from 720
// rows up, BT.601 below), alpha below half as the mask. A regular file is
// read by FFmpeg itself, which may seek to --start; a pipe is read as it
// comes, the bytes already read first, and kept in a nameless temporary
// file to be read again. A clip of one frame is decoded into a still
// picture. Rates above 50 frames a second are resampled to 50 with a note in
// the picture. Failures carry no subject.
Outcome<Picture> importVideo(InputFile& input, const std::string& path,
                             const VideoRequest& request);

}  // namespace cli
