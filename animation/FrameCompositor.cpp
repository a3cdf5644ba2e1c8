/*
 * Composes input frames onto one canvas kept between calls, so they have to be shown in order.
 * Each call works out the area that may change, copies its old pixels, undoes the previous frame
 * as its disposal asks or clears the scene, and then draws the new frame. What a frame's disposal
 * needs is stored when the frame is shown and used by the next call. Drawing is split into bands
 * of rows, which can run side by side because each writes canvas rows of its own.
 */
#include "FrameCompositor.hpp"

#include <algorithm>

#include "HostBitmap.hpp"
#include "MaskBits.hpp"
#include "ParallelTasks.hpp"

namespace animation {

namespace {

// Rows one task of the drawing of a frame takes.
constexpr std::int32_t kDrawnRows = 64;

// One row of a frame's pixels as opaque canvas pixels, or transparent where
// the mask is set (masks that are not 1-bit count as set where white).
void readRow(const host::HostBitmap& bitmap, const host::HostBitmap& mask, std::int32_t y,
             std::vector<Pixel>& row) {
    const std::int32_t width = bitmap.sizePixels().width;
    if (bitmap.pixelFormat() == host::PixelFormat::Rgb24) {
        const std::uint8_t* rgb = bitmap.row(y);
        for (std::int32_t x = 0; x < width; ++x, rgb += 3) {
            row[std::size_t(x)] = opaquePixel(host::makeColor(rgb[0], rgb[1], rgb[2]));
        }
    } else {
        for (std::int32_t x = 0; x < width; ++x) {
            row[std::size_t(x)] = opaquePixel(bitmap.pixelColor(x, y));
        }
    }
    // An empty mask hides nothing; draw() passes one when the frame's mask differs in size from
    // its bitmap.
    if (mask.isEmpty()) return;
    const bool oneBit = mask.pixelFormat() == host::PixelFormat::Mono1;
    const std::uint8_t* bits = mask.row(y);
    for (std::int32_t x = 0; x < width; ++x) {
        const bool hidden = oneBit ? host::maskBitSet(bits, x) : mask.pixelColor(x, y) != 0;
        if (hidden) row[std::size_t(x)] = kTransparentPixel;
    }
}

Rect frameArea(const InputFrame& frame) {
    const host::Size size = frame.image.sizePixels();
    return {frame.position.x, frame.position.y, frame.position.x + size.width,
            frame.position.y + size.height};
}

Rect clipped(const Rect& area, const Rect& bounds) {
    const Rect result{std::max(area.left, bounds.left), std::max(area.top, bounds.top),
                      std::min(area.right, bounds.right), std::min(area.bottom, bounds.bottom)};
    // Without an overlap the edges can come out crossed, such as left 12 and right 10; the zero
    // rectangle stands for all such cases.
    return result.isEmpty() ? Rect{} : result;
}

}  // namespace

FrameCompositor::FrameCompositor(host::Size screen) : canvas_(screen) {}

const Canvas& FrameCompositor::show(const InputFrame& frame) {
    const Rect area = clipped(frameArea(frame), canvas_.bounds());
    if (first_) {
        changed_ = canvas_.bounds();
    } else if (frame.startsScene) {
        // drawn_ unites the areas of the frames since the last clear, so it covers whatever
        // clearing the scene can change, the previous frame's area included.
        changed_ = area.unitedWith(drawn_);
    } else {
        const bool disposes = pendingDisposal_ == host::kDisposalRestoreBackground ||
                              pendingDisposal_ == host::kDisposalRestorePrevious;
        // Disposal can change the previous frame's area even where the new frame does not reach,
        // so both areas count.
        changed_ = disposes ? area.unitedWith(pendingArea_) : area;
    }
    // Copied before the clearing or restoring below, while the canvas still shows the previous
    // frame.
    before_ = first_ ? CanvasPatch{} : copyArea(canvas_, changed_);
    first_ = false;
    if (frame.startsScene) {
        canvas_.clear(drawn_);
        drawn_ = Rect{};
    } else {
        disposePrevious();
    }
    pendingDisposal_ = frame.disposal;
    pendingArea_ = area;
    // Saved after the previous frame's disposal and before draw(), so that restoring brings back
    // the screen this frame was drawn over.
    if (pendingDisposal_ == host::kDisposalRestorePrevious) saved_ = copyArea(canvas_, area);
    draw(frame);
    drawn_ = drawn_.unitedWith(area);
    return canvas_;
}

void FrameCompositor::disposePrevious() {
    if (pendingDisposal_ == host::kDisposalRestoreBackground) {
        canvas_.clear(pendingArea_);
    } else if (pendingDisposal_ == host::kDisposalRestorePrevious) {
        paste(saved_, canvas_);
    }
}

void FrameCompositor::draw(const InputFrame& frame) {
    const host::HostBitmap& bitmap = frame.image.bitmap();
    const host::HostBitmap& mask = frame.image.mask();
    const host::Size size = bitmap.sizePixels();
    const bool maskFits =
        mask.sizePixels().width == size.width && mask.sizePixels().height == size.height;
    const host::HostBitmap noMask;
    // The columns of the frame that fall on the screen.
    const std::int32_t first = std::max(0, -frame.position.x);
    // A frame 20 columns wide at x = -5 on a 10-column screen gets first 5 and end 15, which land
    // on screen columns 0 to 9.
    const std::int32_t end = std::min(size.width, canvas_.size.width - frame.position.x);
    // RGB rows without a mask are opaque throughout: read straight onto
    // the screen.
    const bool opaqueRgb =
        bitmap.pixelFormat() == host::PixelFormat::Rgb24 && (!maskFits || mask.isEmpty());
    // The rows on the screen, drawn in bands side by side.
    const std::int32_t top = std::max(0, -frame.position.y);
    const std::int32_t bottom = std::min(size.height, canvas_.size.height - frame.position.y);
    if (top >= bottom || first >= end) return;
    // The division rounds up, so 130 rows make three bands of 64, 64 and 2 rows.
    const host::ParallelTasks bands(std::size_t((bottom - top + kDrawnRows - 1) / kDrawnRows),
                                    host::kConversionWorkers);
    bands.run([&](std::size_t band, std::size_t) {
        std::vector<Pixel> row(opaqueRgb ? 0 : std::size_t(size.width));
        const std::int32_t bandTop = top + std::int32_t(band) * kDrawnRows;
        for (std::int32_t y = bandTop; y < std::min(bottom, bandTop + kDrawnRows); ++y) {
            Pixel* target = canvas_.row(frame.position.y + y);
            if (opaqueRgb) {
                const std::uint8_t* rgb = bitmap.row(y) + 3 * std::size_t(first);
                for (std::int32_t x = first; x < end; ++x, rgb += 3) {
                    target[frame.position.x + x] =
                        opaquePixel(host::makeColor(rgb[0], rgb[1], rgb[2]));
                }
                continue;
            }
            readRow(bitmap, maskFits ? mask : noMask, y, row);
            for (std::int32_t x = first; x < end; ++x) {
                // Transparent pixels are skipped, which leaves what the canvas already shows
                // there.
                if (isOpaque(row[std::size_t(x)])) {
                    target[frame.position.x + x] = row[std::size_t(x)];
                }
            }
        }
    });
}

}  // namespace animation
