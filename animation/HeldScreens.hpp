#pragma once

#include <cstdint>
#include <vector>

namespace animation {

// A screen a viewer goes on seeing at least this long (hundredths of a
// second) after it is first drawn is held: half a second is long enough for
// the eye to settle on the picture and judge it as a still.
constexpr std::int32_t kHeldScreenTime = 50;

// Which frames, from every frame's delay and whether it changes nothing on
// screen, start holding a screen: the first of a run of unchanged frames
// after a change (or after the first frame) whose delays add up to
// kHeldScreenTime or more. Such a frame can draw the held picture again,
// closer to its source, at no cost in time.
std::vector<bool> heldScreens(const std::vector<std::int32_t>& delays,
                              const std::vector<bool>& unchanged);

}  // namespace animation
