#include "animation/FrameCompositor.hpp"

#include "host/HostBitmap.hpp"

namespace animation {

namespace {

bool maskBitSet(const std::uint8_t* row, std::int32_t x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Whether the frame's pixel is transparent; masks that are not 1-bit read
// as set where they are white.
bool hiddenAt(const host::HostBitmap& mask, std::int32_t x, std::int32_t y) {
    if (mask.isEmpty()) return false;
    if (mask.pixelFormat() == host::PixelFormat::Mono1) return maskBitSet(mask.row(y), x);
    return mask.pixelColor(x, y) != 0;
}

host::ColorWord colorAt(const host::HostBitmap& bitmap, std::int32_t x, std::int32_t y) {
    if (bitmap.pixelFormat() == host::PixelFormat::Rgb24) {
        const std::uint8_t* rgb = bitmap.row(y) + 3 * std::size_t(x);
        return host::makeColor(rgb[0], rgb[1], rgb[2]);
    }
    return bitmap.pixelColor(x, y);
}

Rect frameArea(const InputFrame& frame) {
    const host::Size size = frame.image.sizePixels();
    return {frame.position.x, frame.position.y, frame.position.x + size.width,
            frame.position.y + size.height};
}

}  // namespace

FrameCompositor::FrameCompositor(host::Size screen) : canvas_(screen) {}

const Canvas& FrameCompositor::show(const InputFrame& frame) {
    if (frame.startsScene) {
        canvas_.clear(canvas_.bounds());
    } else {
        disposePrevious();
    }
    pendingDisposal_ = frame.disposal;
    pendingArea_ = frameArea(frame);
    if (pendingDisposal_ == host::kDisposalRestorePrevious) saved_ = canvas_;
    draw(frame);
    return canvas_;
}

void FrameCompositor::disposePrevious() {
    if (pendingDisposal_ == host::kDisposalRestoreBackground) {
        canvas_.clear(pendingArea_);
    } else if (pendingDisposal_ == host::kDisposalRestorePrevious) {
        canvas_ = saved_;
    }
}

void FrameCompositor::draw(const InputFrame& frame) {
    const host::HostBitmap& bitmap = frame.image.bitmap();
    const host::HostBitmap& mask = frame.image.mask();
    const host::Size size = bitmap.sizePixels();
    const bool maskFits =
        mask.sizePixels().width == size.width && mask.sizePixels().height == size.height;
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::int32_t screenY = frame.position.y + y;
        if (screenY < 0 || screenY >= canvas_.size.height) continue;
        for (std::int32_t x = 0; x < size.width; ++x) {
            const std::int32_t screenX = frame.position.x + x;
            if (screenX < 0 || screenX >= canvas_.size.width) continue;
            if (maskFits && hiddenAt(mask, x, y)) continue;
            canvas_.at(screenX, screenY) = opaquePixel(colorAt(bitmap, x, y));
        }
    }
}

}  // namespace animation
