/*
 * Walks once through the animation and keeps the bounding rectangle of the frames drawn in the
 * current scene. Where the next scene opens with a frame that leaves part of that rectangle
 * uncovered or see-through, the frame before it is set to restore the background, and is enlarged
 * first if it does not span the rectangle itself. Frames are changed in place; their number and
 * order stay the same.
 */
#include "SceneClearing.hpp"

#include <algorithm>
#include <cstdint>

#include "MaskBits.hpp"

namespace cli {

namespace {

constexpr std::size_t kRgbBytes = 3;

// Right and bottom lie just outside the area: a frame at x 10 with width 5 runs from 10 to 15. The
// 64-bit edges keep position plus size from overflowing.
struct Area {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    bool contains(const Area& other) const {
        return left <= other.left && top <= other.top && right >= other.right &&
               bottom >= other.bottom;
    }
    // The bounding box of both areas, gaps included: 0 to 10 and 20 to 30 give 0 to 30.
    Area unitedWith(const Area& other) const {
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

Area areaOf(const host::AnimationFrame& frame) {
    const host::Size size = frame.bitmap.sizePixels();
    return {frame.position.x, frame.position.y, std::int64_t{frame.position.x} + size.width,
            std::int64_t{frame.position.y} + size.height};
}

// Masks that are not 1-bit count as set where white, as the filter reads them.
bool hiddenAt(const host::HostBitmap& mask, std::int32_t x, std::int32_t y) {
    if (mask.pixelFormat() == host::PixelFormat::Mono1) return host::maskBitSet(mask.row(y), x);
    return mask.pixelColor(x, y) != 0;
}

bool fullyOpaque(const host::MaskedBitmap& image) {
    const host::HostBitmap& mask = image.mask();
    if (mask.isEmpty()) return true;
    const host::Size size = mask.sizePixels();
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            if (hiddenAt(mask, x, y)) return false;
        }
    }
    return true;
}

// The frame's pixels placed in the larger area, every pixel around them
// transparent.
host::MaskedBitmap grownBitmap(const host::AnimationFrame& frame, const Area& area) {
    const host::MaskedBitmap& image = frame.bitmap;
    const host::Size size = image.sizePixels();
    const host::Size grown{std::int32_t(area.right - area.left),
                           std::int32_t(area.bottom - area.top)};
    // Not negative as long as the area contains the frame, which holds for the caller because its
    // area is a union that includes this frame. A frame at x 12 in an area from x 10 gets offset
    // 2.
    const std::int32_t offsetX = std::int32_t(frame.position.x - area.left);
    const std::int32_t offsetY = std::int32_t(frame.position.y - area.top);
    // A mask of another size than the bitmap is ignored here, and the frame's pixels are then
    // written as opaque.
    const bool masked = !image.mask().isEmpty() && image.mask().sizePixels().width == size.width &&
                        image.mask().sizePixels().height == size.height;
    host::HostBitmap bitmap(grown, host::PixelFormat::Rgb24);
    host::HostBitmap mask(grown, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < grown.height; ++y) {
        // Every mask bit starts as transparent; the loop below then sets the bits only within the
        // frame's own rectangle.
        std::fill(mask.mutableRow(y), mask.mutableRow(y) + mask.stride(), 0xFF);
    }
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* rgb = bitmap.mutableRow(offsetY + y);
        std::uint8_t* maskRow = mask.mutableRow(offsetY + y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            const host::ColorWord color = image.bitmap().pixelColor(x, y);
            std::uint8_t* pixel = rgb + kRgbBytes * std::size_t(offsetX + x);
            pixel[0] = host::redOf(color);
            pixel[1] = host::greenOf(color);
            pixel[2] = host::blueOf(color);
            host::setMaskBit(maskRow, offsetX + x, masked && hiddenAt(image.mask(), x, y));
        }
    }
    return host::MaskedBitmap(std::move(bitmap), std::move(mask));
}

}  // namespace

// The flags need an entry for each frame after the first; entry 0 is not read, since the first
// frame opens a scene anyway.
void clearBeforeScenes(host::HostAnimation& animation, const std::vector<bool>& startsScene) {
    std::vector<host::AnimationFrame>& frames = animation.frames;
    if (frames.empty()) return;
    // Everything the frames of the current scene may have drawn.
    Area drawn = areaOf(frames.front());
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const Area area = areaOf(frames[i]);
        if (!startsScene[i]) {
            drawn = drawn.unitedWith(area);
            continue;
        }
        // The rectangle test comes first because it is cheap and often spares the scan over the
        // mask.
        if (!area.contains(drawn) || !fullyOpaque(frames[i].bitmap)) {
            host::AnimationFrame& last = frames[i - 1];
            // Restoring the background clears only the rectangle of the frame that asks for it. If
            // the scene drew over x 0 to 100 and its last frame covers 40 to 60, the rest would
            // stay on screen without the growth.
            if (!areaOf(last).contains(drawn)) {
                last.bitmap = grownBitmap(last, drawn);
                last.position = {std::int32_t(drawn.left), std::int32_t(drawn.top)};
            }
            last.disposal = host::kDisposalRestoreBackground;
        }
        // Whatever was drawn earlier is now either cleared or covered, so the new scene's area
        // starts from this frame alone.
        drawn = area;
    }
}

}  // namespace cli
