#pragma once

#include "HostBitmap.hpp"

namespace host {

// A 1-bit mask of the bitmap: set where its luminance is kMaskThreshold or
// more (a 1-bit bitmap is already one). Empty when the source is.
HostBitmap thresholdToMask(const HostBitmap& source);

}  // namespace host
