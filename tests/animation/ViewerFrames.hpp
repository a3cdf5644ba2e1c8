#pragma once

#include <vector>

#include "GifFiles.hpp"
#include "TestImages.hpp"

// One screen as a viewer shows it, and for how long (hundredths).
struct ShownFrame {
    RgbaImage image;
    int delay = 0;
};

// Composites a decoded GIF the way viewers do: the screen starts
// transparent, each frame's opaque pixels are drawn at its position, and
// after its delay the frame's area is cleared (disposal 2) or the screen
// before it comes back (disposal 3). Transparent pixels read 0, 0, 0, 0.
std::vector<ShownFrame> viewerFrames(const GifFile& gif);

// The same image with every pixel of alpha below 128 as 0, 0, 0, 0 and every
// other pixel opaque.
RgbaImage asShown(const RgbaImage& image);
