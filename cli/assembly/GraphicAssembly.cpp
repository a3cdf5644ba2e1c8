#include "GraphicAssembly.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <thread>

#include "AnimationOptimizer.hpp"
#include "Cancellation.hpp"
#include "FailureThrown.hpp"
#include "FilterStopReason.hpp"
#include "FrameResampling.hpp"
#include "GifFilterContract.hpp"
#include "HiddenPixelColor.hpp"
#include "OptimizationStopped.hpp"
#include "PaletteBuilder.hpp"
#include "SceneClearing.hpp"
#include "SpooledFrames.hpp"

namespace cli {

namespace {

constexpr double kHundredthMillimetresPerMetre = 100'000.0;
constexpr double kHundredthMillimetresPerInch = 2'540.0;
constexpr double kMetresPerInch = 0.0254;

Failure tooLarge(const std::string& reason) {
    return Failure{kExitFailure, {}, reason};
}

bool isStill(const std::vector<Picture>& pictures, Assembly assembly) {
    return assembly == Assembly::AsImported && pictures.size() == 1 && !pictures.front().animated;
}

host::HostAnimation joinFrames(std::vector<Picture> pictures, Assembly assembly,
                               const ExportSettings& settings) {
    host::HostAnimation animation;
    if (assembly == Assembly::Animation) {
        animation.loopCount = settings.loopCount.value_or(0);
    } else {
        animation.loopCount = settings.loopCount.value_or(pictures.front().animation.loopCount);
    }
    for (Picture& picture : pictures) {
        animation.displaySize.width =
            std::max(animation.displaySize.width, picture.animation.displaySize.width);
        animation.displaySize.height =
            std::max(animation.displaySize.height, picture.animation.displaySize.height);
        for (host::AnimationFrame& frame : picture.animation.frames) {
            if (!picture.animated) {
                frame.waitTime = kDefaultDelay;
                frame.disposal = host::kDisposalNotSpecified;
            }
            frame.waitTime = settings.delay.value_or(frame.waitTime);
            if (settings.frameRate && !picture.timedByStream) {
                frame.waitTime =
                    animation::frameDelay(*settings.frameRate, animation.frames.size());
            }
            frame.disposal = settings.disposal.value_or(frame.disposal);
            animation.frames.push_back(std::move(frame));
        }
    }
    return animation;
}

std::size_t framesNotKept(const std::vector<Picture>& pictures) {
    std::size_t count = 0;
    for (const Picture& picture : pictures) count += picture.framesNotKept;
    return count;
}

// Which frames start a scene of their own: every frame of a still picture
// (or of a stream of them, or of a video with alpha) stands alone over a
// transparent screen, while the frames of an animated GIF build on one
// another from the first.
std::vector<bool> sceneStarts(const std::vector<Picture>& pictures) {
    std::vector<bool> starts;
    for (const Picture& picture : pictures) {
        for (std::size_t i = 0; i < picture.animation.frames.size(); ++i) {
            starts.push_back(!picture.animated || picture.framesStandAlone || i == 0);
        }
    }
    return starts;
}

// An explicit --disposal asks for whole frames with that disposal. The
// optimiser holds the screen about twice (as composited and as cut into
// frames) and hands the filter a first frame of the screen's size, so a
// screen larger than all the frames together (a file may claim 65,535 x
// 65,535 for a few tiny frames) keeps whole frames too: its memory stays a
// small multiple of the input's.
bool optimizes(const host::HostAnimation& animation, const ExportSettings& settings) {
    const host::Size screen = animation.displaySize;
    if (!settings.optimize || settings.disposal || screen.width <= 0 || screen.height <= 0) {
        return false;
    }
    std::uint64_t framePixels = 0;
    for (const host::AnimationFrame& frame : animation.frames) {
        const host::Size size = frame.bitmap.sizePixels();
        framePixels +=
            std::uint64_t(std::max(0, size.width)) * std::uint64_t(std::max(0, size.height));
    }
    return std::uint64_t(screen.width) * std::uint64_t(screen.height) <= framePixels;
}

animation::OptimizerSettings optimizerSettings(const ExportSettings& settings,
                                               const animation::OptimizerMonitor& monitor) {
    animation::OptimizerSettings optimizer;
    optimizer.dither = settings.dither;
    optimizer.maxColors = static_cast<std::size_t>(settings.maxColors);
    optimizer.lzwErrorFactor = settings.lzwErrorFactor;
    optimizer.keptColorMargin = settings.keptColorMargin;
    optimizer.paletteWeights =
        settings.finestColors ? host::kBrightnessChannelWeights : host::kDefaultChannelWeights;
    if (settings.finestColors) optimizer.mappingWeights = host::kBrightnessDistanceWeights;
    optimizer.exactOwnColors = settings.finestColors;
    optimizer.refineHeldScreens = settings.finestColors;
    optimizer.refineStillPixels = settings.finestColors;
    optimizer.ownColorsShare = settings.ownColorsShare;
    // Optimised frames go to the filter with compact colour tables.
    optimizer.compactColorTables = true;
    optimizer.lossyOnExactFrames = settings.lossyOnExactFrames;
    // The export is the program's one piece of work: a frame's mapping may
    // take every core (its colours do not depend on how many).
    optimizer.maxWorkers = std::max(1U, std::thread::hardware_concurrency());
    optimizer.monitor = monitor;
    return optimizer;
}

host::HostAnimation optimized(const host::HostAnimation& animation,
                              const std::vector<bool>& startsScene, const ExportSettings& settings,
                              const animation::OptimizerMonitor& monitor) {
    std::vector<animation::InputFrame> frames;
    frames.reserve(animation.frames.size());
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const host::AnimationFrame& frame = animation.frames[i];
        frames.push_back(animation::InputFrame{frame.bitmap, frame.position, frame.waitTime,
                                               frame.disposal, startsScene[i]});
    }
    return animation::optimizeAnimation(frames, animation.displaySize, animation.loopCount,
                                        optimizerSettings(settings, monitor));
}

bool fitsGif(std::int64_t right, std::int64_t bottom) {
    return right <= giflimits::kMaxFieldValue && bottom <= giflimits::kMaxFieldValue;
}

std::optional<Failure> checkFrameCountAndScreen(std::size_t frameCount, host::Size screen) {
    if (frameCount > host::kMaxAnimationFrames) {
        return tooLarge(tooManyFramesReason(frameCount));
    }
    if (!fitsGif(screen.width, screen.height)) {
        return tooLarge(screenTooLargeReason(screen));
    }
    return std::nullopt;
}

std::optional<Failure> checkGifLimits(const host::HostAnimation& animation,
                                      std::size_t framesNotKept) {
    if (std::optional<Failure> failure = checkFrameCountAndScreen(
            animation.frames.size() + framesNotKept, animation.displaySize)) {
        return failure;
    }
    for (const host::AnimationFrame& frame : animation.frames) {
        const host::Size size = frame.bitmap.sizePixels();
        if (!fitsGif(std::int64_t{frame.position.x} + size.width,
                     std::int64_t{frame.position.y} + size.height)) {
            return tooLarge("too large for GIF: a frame reaches beyond " +
                            std::to_string(giflimits::kMaxFieldValue) + " pixels");
        }
    }
    return std::nullopt;
}

// A frame restored to background gets a mask even when it hides nothing:
// the filter then gives it a transparency index, and decoders that restore
// to transparent only after a frame with one (Pillow, FFmpeg) show no
// trail.
host::MaskedBitmap prepareFrameBitmap(const host::AnimationFrame& frame,
                                      const ExportSettings& settings) {
    host::MaskedBitmap recolored = recolorHiddenPixels(frame.bitmap);
    host::HostBitmap bitmap = recolored.bitmap();
    bitmap.setDitherOnReduction(settings.dither);
    bitmap.setMaxColorsOnReduction(settings.maxColors);
    host::HostBitmap mask = recolored.mask();
    if (mask.isEmpty() && frame.disposal == host::kDisposalRestoreBackground) {
        mask = host::HostBitmap(bitmap.sizePixels(), host::PixelFormat::Mono1);
    }
    return host::MaskedBitmap(std::move(bitmap), std::move(mask));
}

// The logical-size extension and the host's sizes hold signed 32-bit
// hundredths of a millimetre: at most about 21.47 km.
constexpr double kMaxHundredthMillimetres = std::numeric_limits<std::int32_t>::max();

// Computed in double, where no product of 32-bit factors can overflow, and
// checked before it is narrowed.
std::optional<std::int32_t> roundedHundredthMillimetres(std::int32_t pixels, double pixelsPerUnit,
                                                        double hundredthMillimetresPerUnit) {
    const double length = std::round(pixels * hundredthMillimetresPerUnit / pixelsPerUnit);
    if (!(length <= kMaxHundredthMillimetres)) return std::nullopt;
    return static_cast<std::int32_t>(length);
}

Failure physicalSizeTooLarge(host::Size pixels, double pixelsPerMetreAcross,
                             double pixelsPerMetreDown) {
    char reason[256];
    std::snprintf(reason, sizeof reason,
                  "too large for GIF: a physical size of %.2f x %.2f m, at most %.2f m fit in "
                  "each direction",
                  pixels.width / pixelsPerMetreAcross, pixels.height / pixelsPerMetreDown,
                  kMaxHundredthMillimetres / kHundredthMillimetresPerMetre);
    return tooLarge(reason);
}

std::optional<Failure> setPhysicalSize(host::HostGraphic& graphic, host::Size pixels,
                                       const std::optional<PixelsPerMetre>& resolution,
                                       const ExportSettings& settings) {
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    host::MapMode mode{host::MapUnit::HundredthMillimetre, host::kDefaultDotsPerInch};
    if (settings.dotsPerInch) {
        const double dpi = *settings.dotsPerInch;
        width = roundedHundredthMillimetres(pixels.width, dpi, kHundredthMillimetresPerInch);
        height = roundedHundredthMillimetres(pixels.height, dpi, kHundredthMillimetresPerInch);
        if (!width || !height) {
            return physicalSizeTooLarge(pixels, dpi / kMetresPerInch, dpi / kMetresPerInch);
        }
        mode.dotsPerInch = *settings.dotsPerInch;
    } else if (resolution) {
        width = roundedHundredthMillimetres(pixels.width, resolution->horizontal,
                                            kHundredthMillimetresPerMetre);
        height = roundedHundredthMillimetres(pixels.height, resolution->vertical,
                                             kHundredthMillimetresPerMetre);
        if (!width || !height) {
            return physicalSizeTooLarge(pixels, resolution->horizontal, resolution->vertical);
        }
        mode.dotsPerInch =
            std::max(1, static_cast<int>(std::lround(resolution->horizontal * kMetresPerInch)));
    } else {
        return std::nullopt;
    }
    graphic.setPreferredSize({*width, *height}, mode);
    return std::nullopt;
}

// A resampled picture keeps its physical size: its resolution scales with it.
std::optional<PixelsPerMetre> resampledResolution(std::optional<PixelsPerMetre> resolution,
                                                  host::Size before, host::Size after) {
    if (!resolution) return resolution;
    const auto scaled = [](std::uint32_t perMetre, std::int32_t from, std::int32_t to) {
        const double value = std::round(static_cast<double>(perMetre) * to / std::max(1, from));
        return static_cast<std::uint32_t>(std::clamp(value, 1.0, double{UINT32_MAX}));
    };
    return PixelsPerMetre{scaled(resolution->horizontal, before.width, after.width),
                          scaled(resolution->vertical, before.height, after.height)};
}

// A clip exported on its own and optimised goes from its source through the
// optimiser into frames spooled for the filter, without ever holding all
// of its frames: it streams. Any other use of a clip holds its frames.
bool streams(const std::vector<Picture>& pictures, const ExportSettings& settings) {
    return pictures.size() == 1 && pictures.front().clip && settings.optimize && !settings.disposal;
}

Outcome<host::HostGraphic> streamedClip(Picture& picture, const ExportSettings& settings,
                                        const animation::OptimizerMonitor& monitor) {
    ClipFrames& clip = *picture.clip;
    if (settings.delay) clip.setDelay(*settings.delay);
    const host::Size screen = clip.screen();
    if (std::optional<Failure> failure = checkFrameCountAndScreen(clip.frameCount(), screen)) {
        return *failure;
    }
    Outcome<std::shared_ptr<SpooledFrames>> spooled = SpooledFrames::create();
    if (!spooled.ok()) return spooled.failure();
    try {
        animation::OptimizerSettings optimizer = optimizerSettings(settings, monitor);
        // A lossy codec's frames carry its error in every pixel: colours
        // finer than a few times a full palette's error only re-send it.
        if (clip.lossyCodec() && settings.fitColorsToSource) {
            optimizer.colorErrorRatio = animation::kLossySourceColorErrorRatio;
        }
        animation::optimizeAnimation(clip, screen, optimizer, *spooled.value());
    } catch (const FailureThrown& thrown) {
        // A signal that the clip's reading saw first stops the optimisation
        // as one seen between frames does.
        if (cancellationRequested()) throw animation::OptimizationStopped();
        return thrown.failure();
    }
    host::HostAnimation animation;
    animation.produced = spooled.value();
    animation.displaySize = screen;
    animation.loopCount = settings.loopCount.value_or(0);
    host::HostGraphic graphic(std::move(animation));
    if (std::optional<Failure> failure = setPhysicalSize(graphic, screen, std::nullopt, settings)) {
        return *failure;
    }
    return graphic;
}

// The frames of clips that do not stream, decoded into their pictures.
std::optional<Failure> holdClipFrames(std::vector<Picture>& pictures) {
    for (Picture& picture : pictures) {
        if (!picture.clip) continue;
        Outcome<std::vector<host::AnimationFrame>> frames = picture.clip->decodeAll();
        if (!frames.ok()) return frames.failure();
        picture.animation.frames = std::move(frames.value());
        picture.clip.reset();
    }
    return std::nullopt;
}

}  // namespace

Outcome<host::HostGraphic> assembleGraphic(std::vector<Picture> pictures, Assembly assembly,
                                           const ExportSettings& settings,
                                           const animation::OptimizerMonitor& monitor) {
    if (pictures.empty()) return tooLarge("nothing to export");
    if (streams(pictures, settings)) return streamedClip(pictures.front(), settings, monitor);
    if (std::optional<Failure> failure = holdClipFrames(pictures)) return *failure;
    std::optional<PixelsPerMetre> resolution = pictures.front().resolution;
    const bool still = isStill(pictures, assembly);
    const std::size_t notKept = framesNotKept(pictures);
    std::vector<bool> startsScene = sceneStarts(pictures);
    const bool resampledOnImport = pictures.size() == 1 && pictures.front().resampled;
    host::HostAnimation animation = joinFrames(std::move(pictures), assembly, settings);
    const host::Size importedSize = animation.displaySize;
    if (!resampledOnImport) {
        if (std::optional<Failure> failure =
                resampleAnimation(animation, startsScene, settings.resize, settings.maxPixels)) {
            return *failure;
        }
    }
    // Resampled screens are restored to background unless --disposal says
    // otherwise.
    if (settings.disposal) {
        for (host::AnimationFrame& frame : animation.frames) frame.disposal = *settings.disposal;
    }
    resolution = resampledResolution(resolution, importedSize, animation.displaySize);
    if (std::optional<Failure> failure = checkGifLimits(animation, notKept)) return *failure;
    bool optimizedFrames = false;
    if (!still && optimizes(animation, settings)) {
        try {
            animation = optimized(animation, startsScene, settings, monitor);
            optimizedFrames = true;
        } catch (const std::bad_alloc&) {
            // Too large to optimise here: the frames go whole.
        }
    }
    // Delays past 65,535 hundredths add optimised frames; more than GIF holds
    // fail in the filter, which says so.
    if (!optimizedFrames) {
        // What a viewer shows does not depend on whether the frames were
        // optimised; an explicit --disposal is the user's own choice.
        if (!settings.disposal) clearBeforeScenes(animation, startsScene);
        for (host::AnimationFrame& frame : animation.frames) {
            frame.bitmap = prepareFrameBitmap(frame, settings);
        }
    }
    const host::Size pixels = animation.displaySize;
    host::HostGraphic graphic = [&] {
        if (!still) return host::HostGraphic(std::move(animation));
        const host::MaskedBitmap& image = animation.frames.front().bitmap;
        if (image.mask().isEmpty()) return host::HostGraphic(image.bitmap());
        return host::HostGraphic(image);
    }();
    if (std::optional<Failure> failure = setPhysicalSize(graphic, pixels, resolution, settings)) {
        return *failure;
    }
    return graphic;
}

}  // namespace cli
