/*
 * Frames go to the spool through add and come back through frame, which holds one at a time: the
 * returned reference shows other contents once a different index is asked for.
 */
#include "SpooledFrames.hpp"

#include "FailureThrown.hpp"

namespace cli {

Outcome<std::shared_ptr<SpooledFrames>> SpooledFrames::create() {
    Outcome<FrameSpool> spool = FrameSpool::create();
    if (!spool.ok()) return spool.failure();
    return std::shared_ptr<SpooledFrames>(new SpooledFrames(std::move(spool.value())));
}

void SpooledFrames::add(host::AnimationFrame frame) {
    if (std::optional<Failure> failure = spool_.add(frame)) throw FailureThrown(*failure);
}

const host::AnimationFrame& SpooledFrames::frame(std::size_t index) const {
    if (index == currentIndex_) return current_;
    // After frame 4, asking for 5 continues with the running reader, while asking for 2 starts a
    // new one there. The very first call has no reader yet.
    if (!ahead_ || index != currentIndex_ + 1) {
        // The frames from this one on, each read back while the filter
        // writes the one before.
        ahead_ = std::make_unique<ReadingAhead<host::AnimationFrame>>(
            spool_.size() - index,
            [this, index](std::size_t next) { return spool_.read(index + next); });
    }
    current_ = ahead_->take();
    currentIndex_ = index;
    return current_;
}

}  // namespace cli
