/*
 * Turns imported pictures into the one graphic that the filter is given. All frames, even a
 * still's, are first joined into one animation, so resampling, limit checks and bitmap preparation
 * need a single path; a still is unwrapped again at the end. Limits are checked after resampling,
 * which may change the sizes, and before the work on each frame's colours, so that an oversized
 * graphic costs none of it. The physical size is set last, from the requested dots per inch or
 * else the first picture's resolution.
 */
#include "cli/GraphicAssembly.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cli/FrameResampling.hpp"
#include "cli/HiddenPixelColor.hpp"

namespace cli {

namespace {

// GIF stores sizes and positions in 16 bits.
constexpr std::int64_t kMaxGifDimension = 0xFFFF;
constexpr double kHundredthMillimetresPerMetre = 100'000.0;
constexpr double kHundredthMillimetresPerInch = 2'540.0;
constexpr double kMetresPerInch = 0.0254;

// The subject stays empty because no file name is known here; exportPictures fills it in.
Failure tooLarge(const std::string& reason) {
    return Failure{kExitFailure, {}, reason};
}

// Ask this before the pictures are moved away. A single still under Assembly::Animation gives
// false and becomes an animation of one frame.
bool isStill(const std::vector<Picture>& pictures, Assembly assembly) {
    return assembly == Assembly::AsImported && pictures.size() == 1 && !pictures.front().animated;
}

host::HostAnimation joinFrames(std::vector<Picture> pictures, Assembly assembly,
                               const ExportSettings& settings) {
    host::HostAnimation animation;
    // A newly built animation ignores its inputs' loop counts and defaults to 0, which repeats
    // forever. Otherwise the first picture's count holds unless an option replaces it, so the list
    // must not be empty.
    if (assembly == Assembly::Animation) {
        animation.loopCount = settings.loopCount.value_or(0);
    } else {
        animation.loopCount = settings.loopCount.value_or(pictures.front().animation.loopCount);
    }
    for (Picture& picture : pictures) {
        // Width and height grow independently: pictures of 100 x 50 and 60 x 80 give a display
        // area of 100 x 80.
        animation.displaySize.width =
            std::max(animation.displaySize.width, picture.animation.displaySize.width);
        animation.displaySize.height =
            std::max(animation.displaySize.height, picture.animation.displaySize.height);
        for (host::AnimationFrame& frame : picture.animation.frames) {
            // A still has no timing of its own, so it gets defaults first. The options are applied
            // afterwards and therefore override both these defaults and an animated input's
            // values.
            if (!picture.animated) {
                frame.waitTime = kDefaultDelay;
                frame.disposal = host::kDisposalNotSpecified;
            }
            frame.waitTime = settings.delay.value_or(frame.waitTime);
            frame.disposal = settings.disposal.value_or(frame.disposal);
            animation.frames.push_back(std::move(frame));
        }
    }
    return animation;
}

std::optional<Failure> checkGifLimits(const host::HostAnimation& animation) {
    if (animation.frames.size() > host::kMaxAnimationFrames) {
        return tooLarge("too large for GIF: " + std::to_string(animation.frames.size()) +
                        " frames, at most 65535 fit in one animation");
    }
    const auto fits = [](std::int64_t right, std::int64_t bottom) {
        return right <= kMaxGifDimension && bottom <= kMaxGifDimension;
    };
    const host::Size screen = animation.displaySize;
    if (!fits(screen.width, screen.height)) {
        return tooLarge("too large for GIF: " + std::to_string(screen.width) + " x " +
                        std::to_string(screen.height) +
                        " pixels, GIF allows at most 65535 in each direction");
    }
    for (const host::AnimationFrame& frame : animation.frames) {
        const host::Size size = frame.bitmap.sizePixels();
        // Widened to 64 bits so that the sum cannot overflow. Position counts as well as size: a
        // frame 600 wide at x 65000 ends at 65600 and is refused.
        if (!fits(std::int64_t{frame.position.x} + size.width,
                  std::int64_t{frame.position.y} + size.height)) {
            return tooLarge("too large for GIF: a frame reaches beyond 65535 pixels");
        }
    }
    return std::nullopt;
}

host::MaskedBitmap prepareFrameBitmap(const host::MaskedBitmap& image,
                                      const ExportSettings& settings) {
    host::MaskedBitmap recolored = recolorHiddenPixels(image);
    host::HostBitmap bitmap = recolored.bitmap();
    bitmap.setDitherOnReduction(settings.dither);
    bitmap.setMaxColorsOnReduction(settings.maxColors);
    return host::MaskedBitmap(std::move(bitmap), recolored.mask());
}

// Gives pixels a physical length: 300 pixels at 300 per inch make 300 * 2540 / 300 = 2540
// hundredths of a millimetre, one inch. The density must not be zero.
std::int32_t roundedHundredthMillimetres(std::int32_t pixels, double pixelsPerUnit,
                                         double hundredthMillimetresPerUnit) {
    return static_cast<std::int32_t>(
        std::lround(pixels * hundredthMillimetresPerUnit / pixelsPerUnit));
}

void setPhysicalSize(host::HostGraphic& graphic, host::Size pixels,
                     const std::optional<PixelsPerMetre>& resolution,
                     const ExportSettings& settings) {
    host::Size size;
    host::MapMode mode{host::MapUnit::HundredthMillimetre, host::kDefaultDotsPerInch};
    // Requested dots per inch win over the picture's resolution; with neither, no preferred size
    // is set.
    if (settings.dotsPerInch) {
        const double dpi = *settings.dotsPerInch;
        size = {roundedHundredthMillimetres(pixels.width, dpi, kHundredthMillimetresPerInch),
                roundedHundredthMillimetres(pixels.height, dpi, kHundredthMillimetresPerInch)};
        mode.dotsPerInch = *settings.dotsPerInch;
    } else if (resolution) {
        size = {roundedHundredthMillimetres(pixels.width, resolution->horizontal,
                                            kHundredthMillimetresPerMetre),
                roundedHundredthMillimetres(pixels.height, resolution->vertical,
                                            kHundredthMillimetresPerMetre)};
        // The map mode holds one density, so the horizontal one is used: 3780 per metre * 0.0254
        // rounds to 96. The lower bound of 1 keeps very coarse resolutions from rounding to 0.
        mode.dotsPerInch =
            std::max(1, static_cast<int>(std::lround(resolution->horizontal * kMetresPerInch)));
    } else {
        return;
    }
    graphic.setPreferredSize(size, mode);
}

// A resampled picture keeps its physical size: its resolution scales with it.
std::optional<PixelsPerMetre> resampledResolution(std::optional<PixelsPerMetre> resolution,
                                                  host::Size before, host::Size after) {
    if (!resolution) return resolution;
    const auto scaled = [](std::uint32_t perMetre, std::int32_t from, std::int32_t to) {
        // Halving 1000 pixels at 4000 per metre gives 500 at 2000, still a quarter of a metre. A
        // source side of 0 is treated as 1 to avoid dividing by zero, and the clamp keeps the cast
        // in range and the result above 0, as setPhysicalSize divides by it.
        const double value = std::round(static_cast<double>(perMetre) * to / std::max(1, from));
        return static_cast<std::uint32_t>(std::clamp(value, 1.0, double{UINT32_MAX}));
    };
    return PixelsPerMetre{scaled(resolution->horizontal, before.width, after.width),
                          scaled(resolution->vertical, before.height, after.height)};
}

}  // namespace

Outcome<host::HostGraphic> assembleGraphic(std::vector<Picture> pictures, Assembly assembly,
                                           const ExportSettings& settings) {
    // Must stay ahead of the calls to front() on the list.
    if (pictures.empty()) return tooLarge("nothing to export");
    // Read, like the still test, before the pictures are moved into joinFrames.
    std::optional<PixelsPerMetre> resolution = pictures.front().resolution;
    const bool still = isStill(pictures, assembly);
    host::HostAnimation animation = joinFrames(std::move(pictures), assembly, settings);
    // Copied now because resampling changes the animation in place, and the resolution is scaled
    // by the ratio of old to new size.
    const host::Size importedSize = animation.displaySize;
    if (std::optional<Failure> failure =
            resampleAnimation(animation, settings.resize, settings.maxPixels)) {
        return *failure;
    }
    resolution = resampledResolution(resolution, importedSize, animation.displaySize);
    if (std::optional<Failure> failure = checkGifLimits(animation)) return *failure;
    for (host::AnimationFrame& frame : animation.frames) {
        frame.bitmap = prepareFrameBitmap(frame.bitmap, settings);
    }
    // Kept aside because the animation may be moved into the graphic before the size is needed.
    const host::Size pixels = animation.displaySize;
    host::HostGraphic graphic = [&] {
        if (!still) return host::HostGraphic(std::move(animation));
        const host::MaskedBitmap& image = animation.frames.front().bitmap;
        if (image.mask().isEmpty()) return host::HostGraphic(image.bitmap());
        return host::HostGraphic(image);
    }();
    setPhysicalSize(graphic, pixels, resolution, settings);
    return graphic;
}

}  // namespace cli
