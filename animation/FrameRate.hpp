#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace animation {

// Frames per second as an exact fraction, so that the delays of a long
// animation add up to its length without rounding drift.
struct FrameRate {
    std::uint64_t numerator = 0;
    std::uint64_t denominator = 1;
};

// From decimal text such as "15" or "29.97": more than 0 and at most 100
// frames a second (GIF delays are counted in hundredths), with up to six
// decimals. Nothing for anything else.
std::optional<FrameRate> parseFrameRate(std::string_view text);

// The delay of frame k, in hundredths: the time at which frame k + 1 is due,
// rounded up, less the same for frame k. The delays' running sum stays
// within one hundredth of the exact time (15 fps: 7, 7, 6, 7, 7, 6, ...).
std::int32_t frameDelay(const FrameRate& rate, std::size_t frame);

}  // namespace animation
