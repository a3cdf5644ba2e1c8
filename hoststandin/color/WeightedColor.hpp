#pragma once

namespace host {

// A colour with the number of pixels (or any weight) it stands for. The
// channels are fractional so that a colour can be the mean of a group of
// pixels.
struct WeightedColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float weight = 0;
};

}  // namespace host
