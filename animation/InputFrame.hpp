#pragma once

#include <cstdint>

#include "HostAnimation.hpp"

namespace animation {

// One frame as the input gives it: an RGB bitmap whose set mask pixels are
// transparent, placed on the screen, with how long it shows and, for GIF
// input, what becomes of it afterwards. A frame that starts a scene is shown
// on its own over a transparent screen, as every PNG frame of an animation
// is; the others are drawn over what the frames before them left.
struct InputFrame {
    host::MaskedBitmap image;
    host::Point position;
    std::int32_t delay = 0;  // hundredths of a second
    std::int32_t disposal = host::kDisposalNotSpecified;
    bool startsScene = true;
};

}  // namespace animation
