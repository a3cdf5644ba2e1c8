#pragma once

#include <cstddef>
#include <vector>

#include "FrameSource.hpp"

namespace animation {

// Frames already held in memory, as a source the optimiser reads.
class HeldFrames final : public FrameSource {
public:
    explicit HeldFrames(const std::vector<InputFrame>& frames) : frames_(frames) {}

    std::size_t frameCount() const override { return frames_.size(); }
    const InputFrame& next() override { return frames_[next_++]; }
    void rewind() override { next_ = 0; }

private:
    const std::vector<InputFrame>& frames_;
    std::size_t next_ = 0;
};

}  // namespace animation
