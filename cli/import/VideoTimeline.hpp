#pragma once

#include <cstdint>
#include <optional>

#include "FrameRate.hpp"

namespace cli {

// Places a clip's frames, in presentation order, on the animation's
// timeline of hundredths. Without a frame rate each frame starts at its own
// time, rounded to the hundredth from the first frame kept, so that the
// rounding never adds up; with one, the timeline is resampled to slots of
// 1/rate seconds, each showing the frame on screen at its start: a frame
// that covers no slot's start is dropped (the later one replaces it) and a
// frame covering several is shown for all of them. Frames closer than the
// shortest delay browsers play as given (2 hundredths) replace one another
// the same way.
class VideoTimeline {
public:
    // Frames before `start` or from `end` on (seconds) are outside the clip.
    VideoTimeline(double start, std::optional<double> end,
                  std::optional<animation::FrameRate> rate);

    enum class Placement {
        Before,    // not yet in the part exported
        Kept,      // a frame of its own
        Replaces,  // takes the place of the frame kept last
        After,     // past the part exported: no later frame is either
    };
    struct Step {
        Placement placement = Placement::Before;
        // For a kept frame after the first: the delay of the one before.
        std::optional<std::int32_t> previousDelay;
    };

    Step place(double time);
    // How the frames kept end, the last shown until `endTime` (seconds) or
    // the end of the part exported, whichever comes first: the last frame's
    // delay, or, when it covers no slot of its own, that it is dropped and
    // the delay the frame before it takes instead.
    struct Ending {
        bool dropsLast = false;
        std::int32_t delay = 0;
    };
    Ending finish(double endTime) const;
    bool keptAny() const { return origin_.has_value(); }

private:
    std::int64_t slotAt(double time) const;
    std::int64_t endSlotAt(double time) const;
    std::int64_t hundredthsAt(std::int64_t slot) const;
    std::int64_t slotsApart() const;

    double start_;
    std::optional<double> end_;
    std::optional<animation::FrameRate> rate_;
    std::optional<double> origin_;
    std::int64_t lastSlot_ = 0;
    std::optional<std::int64_t> previousSlot_;
};

}  // namespace cli
