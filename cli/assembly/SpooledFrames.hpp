#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "FrameSink.hpp"
#include "FrameSpool.hpp"
#include "HostAnimation.hpp"
#include "Outcome.hpp"
#include "ReadingAhead.hpp"

namespace cli {

// The optimiser's frames for the filter kept in a nameless temporary file as
// they come, and read back one at a time when the filter asks for them, so
// that a long clip's frames are never all in memory; the frame after the
// one asked for is read back meanwhile. A frame that cannot be
// kept throws FailureThrown; one that cannot be read back comes out empty,
// which the filter refuses.
class SpooledFrames final : public animation::FrameSink, public host::ProducedFrames {
public:
    static Outcome<std::shared_ptr<SpooledFrames>> create();

    void add(host::AnimationFrame frame) override;

    std::size_t frameCount() const override { return spool_.size(); }
    const host::AnimationFrame& frame(std::size_t index) const override;

private:
    explicit SpooledFrames(FrameSpool spool) : spool_(std::move(spool)) {}

    FrameSpool spool_;
    mutable host::AnimationFrame current_;
    mutable std::size_t currentIndex_ = SIZE_MAX;
    // Frames asked in order are read one ahead; it goes before the spool.
    mutable std::unique_ptr<ReadingAhead<host::AnimationFrame>> ahead_;
};

}  // namespace cli
