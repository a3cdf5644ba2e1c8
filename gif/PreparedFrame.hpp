#pragma once

#include <future>

#include "HostBitmap.hpp"
#include "MaskedBitmap.hpp"

namespace gif {

// A frame's bitmap as its image data is written: palette indices, with the
// masked pixels on the reserved transparent index when the frame has a mask
// and its colours leave room for that entry.
struct PreparedFrame {
    host::HostBitmap bitmap;
    bool transparent = false;
};

PreparedFrame prepareFrame(const host::MaskedBitmap& image);

// Prepares the frame on a thread of its own, so that the frame before it can
// be written meanwhile; on the calling thread, when it is asked for, if no
// thread can be started. The image must outlive the result.
std::future<PreparedFrame> prepareFrameAhead(const host::MaskedBitmap& image);

}  // namespace gif
