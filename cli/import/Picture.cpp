/*
 * Wraps one bitmap and its mask as a single-frame animation that plays once.
 */
#include "Picture.hpp"

#include <utility>

namespace cli {

Picture stillPicture(host::HostBitmap bitmap, host::HostBitmap mask) {
    Picture picture;
    // Read first, because the bitmap is moved into the frame below.
    picture.animation.displaySize = bitmap.sizePixels();
    picture.animation.loopCount = 1;
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(std::move(bitmap), std::move(mask));
    picture.animation.frames.push_back(std::move(frame));
    return picture;
}

}  // namespace cli
