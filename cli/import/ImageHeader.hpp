#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageFormat.hpp"

namespace cli {

// What the first bytes of an input say about its size, read before the rest
// of the input so that a size over the budget is refused unread.
struct ImageHeader {
    enum class State {
        // The bytes end before the size; `bytesNeeded` bytes will tell
        // more, and reading can resume at `resumeAt`.
        Incomplete,
        // `width` x `height` is the size the image claims (for a GIF, its
        // logical screen).
        Complete,
        // The header is malformed; `reason` says how.
        Malformed,
    };
    State state = State::Incomplete;
    std::size_t bytesNeeded = 0;
    std::size_t resumeAt = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string reason;
};

// Reads the header of an input whose first bytes showed the format, from
// where an incomplete reading of the same bytes said to resume (a JPEG's
// segments are walked once however many steps its header arrives in).
ImageHeader readImageHeader(ImageFormat format, const std::vector<std::uint8_t>& bytes,
                            std::size_t resumeAt = 0);

}  // namespace cli
