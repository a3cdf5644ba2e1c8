/*
 * Reads back why the filter stopped and puts it into words for the user. The reason travels as an
 * integer in the option store, which filterStopReason() turns into an enum value and
 * describeFilterStop() into a sentence. The two wording helpers for frame count and screen size
 * are shared with the input checks, so a limit reads the same whichever side finds it.
 */
#include "FilterStopReason.hpp"

namespace cli {

namespace {

constexpr std::int32_t kNoReason = -1;

}  // namespace

std::optional<gifoptions::StopReason> filterStopReason(const host::FilterOptionStore& store) {
    const std::int32_t value = store.readInteger(gifoptions::kStopReasonKey, kNoReason);
    if (value == kNoReason) return std::nullopt;
    // The cast does not check the range; a number matching no enumerator passes through the switch
    // below and ends as no description.
    return static_cast<gifoptions::StopReason>(value);
}

std::optional<std::string> describeFilterStop(gifoptions::StopReason reason,
                                              const host::HostGraphic& graphic) {
    switch (reason) {
        case gifoptions::StopReason::UnreadableFrame:
            return "a frame's converted pixels could not be read";
        case gifoptions::StopReason::NotPaletteFrame:
            return "a frame could not be converted to 8-bit palette indices";
        // A still graphic has no animation to ask, so its bitmap's size stands for the screen, as
        // it counts as one frame below.
        case gifoptions::StopReason::ScreenTooLarge:
            return screenTooLargeReason(graphic.isAnimated() ? graphic.animation().displaySize
                                                             : graphic.bitmap().sizePixels());
        case gifoptions::StopReason::FrameOutOfRange:
            return "too large for GIF: a frame lies beyond " +
                   std::to_string(giflimits::kMaxFieldValue) + " pixels";
        case gifoptions::StopReason::TooManyFrames:
            return tooManyFramesReason(graphic.isAnimated() ? graphic.animation().frameCount() : 1);
        case gifoptions::StopReason::InternalError:
            return "the filter ran out of memory or failed unexpectedly";
        // Listed instead of using a default label, so compilers can warn when a new enumerator is
        // not handled.
        case gifoptions::StopReason::None:
        case gifoptions::StopReason::StreamError:
        case gifoptions::StopReason::Cancelled:
            break;
    }
    return std::nullopt;
}

std::string tooManyFramesReason(std::size_t frameCount) {
    return "too large for GIF: " + std::to_string(frameCount) + " frames, at most " +
           std::to_string(host::kMaxAnimationFrames) + " fit in one animation";
}

std::string screenTooLargeReason(host::Size screen) {
    return "too large for GIF: " + std::to_string(screen.width) + " x " +
           std::to_string(screen.height) + " pixels, GIF allows at most " +
           std::to_string(giflimits::kMaxFieldValue) + " in each direction";
}

}  // namespace cli
