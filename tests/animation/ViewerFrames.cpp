/*
 * Replays a decoded GIF onto one RGBA screen that carries over from frame to frame. viewerFrames
 * draws a frame, records a copy of the screen with the frame's delay, and only then applies the
 * disposal, so its effect first shows in the next entry. asShown is separate and reduces an
 * image's alpha to the 0 or 255 that the replay produces.
 */
#include "ViewerFrames.hpp"

#include <gif_lib.h>

namespace {

constexpr std::uint8_t kOpaque = 255;
constexpr std::uint8_t kOpaqueFrom = 128;

void clearArea(RgbaImage& screen, const GifFrame& frame) {
    for (int y = frame.top; y < frame.top + frame.height && y < screen.height; ++y) {
        for (int x = frame.left; x < frame.left + frame.width && x < screen.width; ++x) {
            screen.pixels[static_cast<std::size_t>(y) * screen.width + x] = {0, 0, 0, 0};
        }
    }
}

void draw(RgbaImage& screen, const GifFrame& frame) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const int screenX = frame.left + x, screenY = frame.top + y;
            // Without this, a pixel past the right edge would land at the start of the next row.
            if (screenX >= screen.width || screenY >= screen.height) continue;
            if (frame.transparentAt(x, y)) continue;
            const Rgb color = frame.colorAt(x, y);
            screen.pixels[static_cast<std::size_t>(screenY) * screen.width + screenX] = {
                color[0], color[1], color[2], kOpaque};
        }
    }
}

}  // namespace

std::vector<ShownFrame> viewerFrames(const GifFile& gif) {
    RgbaImage screen{gif.screenWidth, gif.screenHeight, {}};
    screen.pixels.assign(static_cast<std::size_t>(gif.screenWidth) * gif.screenHeight,
                         {0, 0, 0, 0});
    std::vector<ShownFrame> shown;
    for (const GifFrame& frame : gif.frames) {
        // Copied before drawing, since disposal 3 must bring back the screen without this frame.
        const RgbaImage before = screen;
        draw(screen, frame);
        shown.push_back({screen, frame.delay});
        if (frame.disposal == DISPOSE_BACKGROUND) clearArea(screen, frame);
        if (frame.disposal == DISPOSE_PREVIOUS) screen = before;
    }
    return shown;
}

RgbaImage asShown(const RgbaImage& image) {
    RgbaImage shown = image;
    for (auto& pixel : shown.pixels) {
        if (pixel[3] < kOpaqueFrom) {
            pixel = {0, 0, 0, 0};
        } else {
            pixel[3] = kOpaque;
        }
    }
    return shown;
}
