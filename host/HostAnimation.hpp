#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Frames the host produces when they are asked for rather than holds, so
// that a long animation need not be in memory at once.
class ProducedFrames {
public:
    ProducedFrames() = default;
    ProducedFrames(const ProducedFrames&) = delete;
    ProducedFrames& operator=(const ProducedFrames&) = delete;
    virtual ~ProducedFrames() = default;

    virtual std::size_t frameCount() const = 0;
    // Valid until the next call; frames are cheapest asked in order.
    virtual const AnimationFrame& frame(std::size_t index) const = 0;
};

struct HostAnimation {
    // The frames, unless `produced` gives them.
    std::vector<AnimationFrame> frames;
    // Copies of the animation share the producer.
    std::shared_ptr<const ProducedFrames> produced;
    Size displaySize;
    std::uint16_t loopCount = 0;  // times played; 0 plays forever

    // The true number of frames, which may exceed kMaxAnimationFrames: a
    // saturated count would silently drop the frames beyond it.
    std::size_t frameCount() const { return produced ? produced->frameCount() : frames.size(); }
    // A produced frame stays valid until the next frame is asked for.
    const AnimationFrame& frame(std::size_t index) const {
        return produced ? produced->frame(index) : frames[index];
    }
};

}  // namespace host
#pragma GCC visibility pop
