#pragma once

#include "Canvas.hpp"

namespace animation {

// Lets the changed pixels of a reduced screen give up a little accuracy for
// longer LZW strings, as lossy GIF encoders do. shown is the screen as
// reduced from source. The area of shown that
// differs from base (the screen before it; null for the first frame) is
// walked in the order the filter compresses it, with unchanged pixels
// counted as transparency, while a string table like the encoder's is kept.
// Where the strings so far can go on for longest with colours the frame
// already uses, each within tolerance of its changed pixel's source, or with
// transparency where the colour on screen already is that close, the pixels
// take them. The tolerance (squared RGB distance) is errorFactor times the
// mean distance of the changed pixels from their source, and never less
// than a pixel's own distance, so a pixel may always keep its reduced
// colour. Unchanged and transparent pixels never change, so
// static areas stay as they are. A factor of 0 changes nothing.
void chooseLzwFriendlyColors(const Canvas& source, const Canvas* base, double errorFactor,
                             Canvas& shown);

}  // namespace animation
