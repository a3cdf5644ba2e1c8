#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include "HostGraphic.hpp"

namespace fuzz {

// A graphic built from fuzz input: a bitmap, a bitmap with a mask or an
// animation, in any pixel format, with masks of any format and size, frames
// anywhere (also beyond GIF's 16-bit fields), any delays, disposals, loop
// count and preferred size. Bitmaps stay small so that runs stay fast.
host::HostGraphic consumeGraphic(FuzzedDataProvider& input);

}  // namespace fuzz
