#include "FrameResampling.hpp"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "FrameCompositor.hpp"
#include "MaskBits.hpp"

namespace cli {

namespace {

constexpr int kRgbChannels = 3;
constexpr int kRgbaChannels = 4;
constexpr int kAlphaChannel = 3;
constexpr std::uint8_t kOpaque = 0xFF;
// Resampled coverage below one half is transparent.
constexpr std::uint8_t kOpaqueThreshold = 0x80;

struct Span {
    std::int32_t start = 0;
    std::int32_t length = 0;
};

// Where a span of the source lands: both ends scaled and rounded, so that
// frames that meet in the source meet in the result.
Span scaledSpan(std::int32_t start, std::int32_t length, double factor, std::int32_t limit) {
    const auto scaled = [&](std::int64_t position) {
        return static_cast<std::int32_t>(std::lround(static_cast<double>(position) * factor));
    };
    const std::int32_t first = std::clamp(scaled(start), 0, std::max(0, limit - 1));
    const std::int32_t last = std::max(first + 1, scaled(std::int64_t{start} + length));
    return {first, last - first};
}

// Shrinking uses Mitchell-Netravali, whose small negative lobes keep edges
// crisp without visible ringing. Enlarging would show those lobes as a dark
// seam beside a bright edge (linear light magnifies them in the shadows), so
// it uses the cubic B-spline, which has none.
stbir_filter filterFor(std::int32_t from, std::int32_t to) {
    return to < from ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
}

void resample(const std::uint8_t* source, host::Size sourceSize, std::size_t sourceStride,
              std::uint8_t* target, host::Size targetSize, std::size_t targetStride, int channels) {
    const int alphaChannel = channels == kRgbaChannels ? kAlphaChannel : STBIR_ALPHA_CHANNEL_NONE;
    const int done = stbir_resize(
        source, sourceSize.width, sourceSize.height, static_cast<int>(sourceStride), target,
        targetSize.width, targetSize.height, static_cast<int>(targetStride), STBIR_TYPE_UINT8,
        channels, alphaChannel, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
        filterFor(sourceSize.width, targetSize.width),
        filterFor(sourceSize.height, targetSize.height), STBIR_COLORSPACE_SRGB, nullptr);
    // The resizer fails only when its scratch memory cannot be allocated.
    if (done == 0) throw std::bad_alloc();
}

host::HostBitmap resampledOpaque(const host::HostBitmap& bitmap, host::Size size) {
    host::HostBitmap result(size, host::PixelFormat::Rgb24);
    resample(bitmap.row(0), bitmap.sizePixels(), bitmap.stride(), result.mutableRow(0), size,
             result.stride(), kRgbChannels);
    return result;
}

// The resizer weighs colours by their alpha; the result's alpha is
// thresholded back into a mask.
host::MaskedBitmap resampledRgba(std::vector<std::uint8_t> rgba, host::Size sourceSize,
                                 host::Size size) {
    const std::size_t sourceStride = static_cast<std::size_t>(sourceSize.width) * kRgbaChannels;
    const std::size_t targetStride = static_cast<std::size_t>(size.width) * kRgbaChannels;
    std::vector<std::uint8_t> resized(targetStride * static_cast<std::size_t>(size.height));
    resample(rgba.data(), sourceSize, sourceStride, resized.data(), size, targetStride,
             kRgbaChannels);
    rgba = {};
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    host::HostBitmap mask(size, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* in = resized.data() + static_cast<std::size_t>(y) * targetStride;
        std::uint8_t* rgb = bitmap.mutableRow(y);
        std::uint8_t* maskRow = mask.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x, in += kRgbaChannels) {
            std::copy(in, in + kRgbChannels, rgb + static_cast<std::size_t>(x) * kRgbChannels);
            if (in[kAlphaChannel] < kOpaqueThreshold) host::setMaskBit(maskRow, x);
        }
    }
    return host::MaskedBitmap(std::move(bitmap), std::move(mask));
}

// The mask becomes an alpha channel so that transparent pixels lend no
// colour.
host::MaskedBitmap resampledMasked(const host::MaskedBitmap& image, host::Size size) {
    const host::Size sourceSize = image.sizePixels();
    const std::size_t sourceStride = static_cast<std::size_t>(sourceSize.width) * kRgbaChannels;
    std::vector<std::uint8_t> rgba(sourceStride * static_cast<std::size_t>(sourceSize.height));
    for (std::int32_t y = 0; y < sourceSize.height; ++y) {
        const std::uint8_t* rgb = image.bitmap().row(y);
        const std::uint8_t* mask = image.mask().row(y);
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * sourceStride;
        for (std::int32_t x = 0; x < sourceSize.width; ++x, rgb += kRgbChannels) {
            std::copy(rgb, rgb + kRgbChannels, out);
            out[kAlphaChannel] = host::maskBitSet(mask, x) ? 0 : kOpaque;
            out += kRgbaChannels;
        }
    }
    return resampledRgba(std::move(rgba), sourceSize, size);
}

// A composited screen, transparent pixels at alpha 0.
host::MaskedBitmap resampledCanvas(const animation::Canvas& canvas, host::Size size) {
    std::vector<std::uint8_t> rgba(canvas.pixels.size() * kRgbaChannels);
    std::uint8_t* out = rgba.data();
    for (const animation::Pixel pixel : canvas.pixels) {
        *out++ = host::redOf(pixel);
        *out++ = host::greenOf(pixel);
        *out++ = host::blueOf(pixel);
        *out++ = animation::isOpaque(pixel) ? kOpaque : 0;
    }
    return resampledRgba(std::move(rgba), canvas.size, size);
}

bool hidesAny(const host::MaskedBitmap& image) {
    const host::HostBitmap& mask = image.mask();
    const host::Size size = mask.sizePixels();
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = mask.row(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            if (host::maskBitSet(row, x)) return true;
        }
    }
    return false;
}

host::MaskedBitmap resampledFrame(const host::MaskedBitmap& image, host::Size size) {
    if (image.mask().isEmpty()) return host::MaskedBitmap(resampledOpaque(image.bitmap(), size));
    return resampledMasked(image, size);
}

std::uint64_t pixelsOf(host::Size size) {
    return static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
}

// Whether a frame shows, through its transparency or a disposal of the frame
// before it, pixels that other frames drew: then resampling it on its own
// would resample holes, and outlines of what moved would show.
bool leansOnFramesBefore(const host::HostAnimation& animation,
                         const std::vector<bool>& startsScene) {
    for (std::size_t i = 1; i < animation.frames.size(); ++i) {
        if (startsScene[i]) continue;
        const std::int32_t disposal = animation.frames[i - 1].disposal;
        if (disposal == host::kDisposalRestoreBackground ||
            disposal == host::kDisposalRestorePrevious || hidesAny(animation.frames[i].bitmap)) {
            return true;
        }
    }
    return false;
}

// Every frame composited over what the frames before it left, resampled as
// a whole screen.
void resampleScreens(host::HostAnimation& animation, std::vector<bool>& startsScene,
                     host::Size target) {
    animation::FrameCompositor compositor(animation.displaySize);
    bool showsTransparency = false;
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        host::AnimationFrame& frame = animation.frames[i];
        const animation::InputFrame input{std::move(frame.bitmap), frame.position, frame.waitTime,
                                          frame.disposal, startsScene[i]};
        frame.bitmap = resampledCanvas(compositor.show(input), target);
        frame.position = {0, 0};
        startsScene[i] = true;
        showsTransparency = showsTransparency || hidesAny(frame.bitmap);
    }
    // Whole screens drawn one over another show the screen before through
    // transparency unless it is cleared first.
    if (showsTransparency) {
        for (host::AnimationFrame& frame : animation.frames) {
            frame.disposal = host::kDisposalRestoreBackground;
        }
    }
}

}  // namespace

std::optional<Failure> resampleAnimation(host::HostAnimation& animation,
                                         std::vector<bool>& startsScene,
                                         const ResizeRequest& request, std::uint64_t maxPixels) {
    const host::Size display = animation.displaySize;
    const host::Size target = request.targetSize(display);
    if (target.width == display.width && target.height == display.height) return std::nullopt;
    // Compositing holds a canvas of the source screen: only where the
    // frames together are at least as large (a file may claim a screen of
    // 65,535 x 65,535 for a few tiny frames), so that memory stays a small
    // multiple of the input's.
    std::uint64_t framePixels = 0;
    for (const host::AnimationFrame& frame : animation.frames) {
        framePixels += pixelsOf(frame.bitmap.sizePixels());
    }
    const std::uint64_t screens = pixelsOf(target) * animation.frames.size();
    if (leansOnFramesBefore(animation, startsScene) && screens <= maxPixels &&
        pixelsOf(display) <= framePixels) {
        resampleScreens(animation, startsScene, target);
        animation.displaySize = target;
        return std::nullopt;
    }
    const double xFactor = static_cast<double>(target.width) / display.width;
    const double yFactor = static_cast<double>(target.height) / display.height;

    std::vector<std::pair<Span, Span>> placements;
    std::uint64_t totalPixels = 0;
    for (const host::AnimationFrame& frame : animation.frames) {
        const host::Size size = frame.bitmap.sizePixels();
        const Span columns = scaledSpan(frame.position.x, size.width, xFactor, target.width);
        const Span rows = scaledSpan(frame.position.y, size.height, yFactor, target.height);
        placements.emplace_back(columns, rows);
        totalPixels += pixelsOf({columns.length, rows.length});
    }
    if (totalPixels > maxPixels) {
        return badInput({}, "resizing to " + std::to_string(target.width) + "x" +
                                std::to_string(target.height) + " would make " +
                                std::to_string(totalPixels) +
                                " pixels, more than the pixel budget of " +
                                std::to_string(maxPixels) + " (see --max-pixels)");
    }
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        host::AnimationFrame& frame = animation.frames[i];
        const auto [columns, rows] = placements[i];
        frame.bitmap = resampledFrame(frame.bitmap, {columns.length, rows.length});
        frame.position = {columns.start, rows.start};
    }
    animation.displaySize = target;
    return std::nullopt;
}

}  // namespace cli
