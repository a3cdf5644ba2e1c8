#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClipFrames.hpp"
#include "HostAnimation.hpp"

namespace cli {

// Physical resolution stated by an input, in pixels per metre.
struct PixelsPerMetre {
    std::uint32_t horizontal = 0;
    std::uint32_t vertical = 0;
};

// What an importer made of one input file: its frames as RGB bitmaps with
// 1-bit masks (a still image has one frame at the origin), the display
// size, and for animations the times it plays.
struct Picture {
    host::HostAnimation animation;
    bool animated = false;
    std::optional<PixelsPerMetre> resolution;
    // Frames decoded beyond the most an animation can hold, counted but not
    // kept, so that the export can refuse the input by its true frame count.
    std::size_t framesNotKept = 0;
    // Delays that come from the source's own timeline (a video clip), which
    // --fps has already resampled.
    bool timedByStream = false;
    // Every frame is a whole picture of its own (images one after another on
    // a stream, video with alpha), not a change to the one before.
    bool framesStandAlone = false;
    // The frames are already at the size the export asks for.
    bool resampled = false;
    // A video clip's frames, read again from the clip whenever they are
    // gone over rather than held; the animation then holds no frames, only
    // the display size.
    std::shared_ptr<ClipFrames> clip;
    // What the user should know of how the input was read, one line each.
    std::vector<std::string> notes;
};

// A still picture of one bitmap, with a mask when it is not empty.
Picture stillPicture(host::HostBitmap bitmap, host::HostBitmap mask);

}  // namespace cli
