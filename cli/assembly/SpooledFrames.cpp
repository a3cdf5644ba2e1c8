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
    if (index != currentIndex_) {
        current_ = spool_.read(index);
        currentIndex_ = index;
    }
    return current_;
}

}  // namespace cli
