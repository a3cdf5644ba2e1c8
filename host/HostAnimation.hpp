#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Geometry.hpp"
#include "MaskedBitmap.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Frame disposal codes; any other value carries no disposal.
constexpr std::int32_t kDisposalNotSpecified = 0;
constexpr std::int32_t kDisposalRestoreBackground = 1;
constexpr std::int32_t kDisposalKeep = 2;
constexpr std::int32_t kDisposalRestorePrevious = 3;

struct AnimationFrame {
    MaskedBitmap bitmap;
    Point position;             // pixels from the display area's top left
    std::int32_t waitTime = 0;  // hundredths of a second
    std::int32_t disposal = kDisposalNotSpecified;
};

// The most frames the export interface counts (an unsigned 16-bit count).
constexpr std::size_t kMaxAnimationFrames = 0xFFFF;

struct HostAnimation {
    std::vector<AnimationFrame> frames;
    Size displaySize;
    std::uint16_t loopCount = 0;  // times played; 0 plays forever

    // The true number of frames, which may exceed kMaxAnimationFrames: a
    // saturated count would silently drop the frames beyond it.
    std::size_t frameCount() const { return frames.size(); }
    const AnimationFrame& frame(std::size_t index) const { return frames[index]; }
};

}  // namespace host
#pragma GCC visibility pop
