#pragma once

#include <cstddef>
#include <vector>

#include "AreaPixels.hpp"
#include "Canvas.hpp"

namespace animation {

// Lets the changed pixels of a reduced screen give up a little accuracy for
// longer LZW strings, as lossy GIF encoders do. apply() walks the part of
// source's area where shown (the screen as reduced from source) differs from
// base (the screen before it over the same area; null for the first frame,
// when the whole area counts) in the order the filter
// compresses it, unchanged pixels counted as transparency, and keeps a
// string table like the encoder's. Where the strings so far go on for
// longest with colours the frame already uses, each within tolerance of its
// changed pixel's source, or with transparency where the colour on screen
// already is that close, the pixels take them. The tolerance (squared RGB
// distance) is errorFactor times the mean distance of the changed pixels
// from their source, at most about 10 levels a channel, and never less than a pixel's own distance,
// so a pixel may always keep its reduced colour. The colour already on
// screen may also stand for a changed pixel when it is at most
// keptColorMargin (squared) further from the source than the reduced colour
// (within the same 10 levels): transparency continues runs that cost
// almost nothing, so it may stray further than a colour of the frame.
// Unchanged and transparent pixels never change, so static areas stay as
// they are. A factor of 0 changes nothing.
class LzwFriendlyColors {
public:
    // Parts of a large area are walked on up to maxWorkers threads.
    LzwFriendlyColors(double errorFactor, std::size_t maxWorkers, int keptColorMargin = 0);
    ~LzwFriendlyColors();
    LzwFriendlyColors(const LzwFriendlyColors&) = delete;
    LzwFriendlyColors& operator=(const LzwFriendlyColors&) = delete;

    // A frame shown exactly has no mean error of its own: leastMeanError
    // stands in for it, so that a frame may give up exactness when asked.
    void apply(const AreaPixels& source, const AreaPixels* base, Canvas& shown,
               double leastMeanError = 0);

private:
    // One for each worker, kept from frame to frame, so that a frame
    // allocates nothing.
    struct Scratch;

    double errorFactor_;
    int keptColorMargin_;
    std::size_t maxWorkers_;
    std::vector<Scratch> scratch_;
};

}  // namespace animation
