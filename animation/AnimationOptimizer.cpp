#include "AnimationOptimizer.hpp"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

#include "AnimationPalette.hpp"
#include "Canvas.hpp"
#include "FrameCompositor.hpp"
#include "FramePatch.hpp"
#include "FrameProgress.hpp"
#include "FrameQueue.hpp"
#include "LzwFriendlyColors.hpp"
#include "NearestColorSearch.hpp"
#include "ParallelTasks.hpp"
#include "StableMapping.hpp"

namespace animation {

namespace {

// GIF stores a delay in 16 bits.
constexpr std::int64_t kMaxDelay = 0xFFFF;
// Changes weigh at most this many times a pixel of the first frame.
constexpr std::uint64_t kMaxChangeWeight = 16;
// A frame whose changes cover this share of the screen may need colours of
// its own (a scene cut, a fade).
constexpr double kSceneChangeShare = 0.25;
// It gets them when the shared colours leave this much more error.
constexpr double kDepartureRatio = 1.25;
// Once the shared colours fit a large change, later ones are judged again
// when they leave this much more error than that one did, or their colours
// fill this many times more or fewer histogram cells.
constexpr double kRejudgedGrowth = 1.1;
constexpr double kRejudgedSpread = 1.25;
// Screens mapped ahead of the cutting.
constexpr std::size_t kQueuedScreens = 2;
// The mean squared colour error that an explicit lossy step takes for a
// frame shown exactly: about what reducing a photo to 255 colours leaves,
// so that --lossy F strays about as far on a palette GIF as on a photo.
constexpr double kExactFrameError = 100;
// The smallest budget: one colour and transparency.
constexpr std::size_t kMinFrameEntries = 2;

using Palette = std::vector<host::PaletteEntry>;

// What a first pass over the animation finds: which frames need colour
// reduction, and the colours they share.
struct Survey {
    std::vector<bool> reduced;
    Palette palette;
};

Survey surveyAnimation(const std::vector<InputFrame>& frames, host::Size screen,
                       std::size_t maxColors, FrameProgress& progress) {
    Survey survey;
    FrameCompositor compositor(screen);
    Canvas previous(screen);
    host::ColorHistogram first;
    host::ColorHistogram changes;
    std::uint64_t firstCount = 0;
    std::uint64_t changeCount = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Canvas& canvas = compositor.show(frames[i]);
        const bool reduce = needsColorReduction(canvas, maxColors);
        survey.reduced.push_back(reduce);
        if (reduce && firstCount == 0) {
            firstCount = addChangedPixels(first, canvas, nullptr);
        } else if (reduce) {
            changeCount += addChangedPixels(changes, canvas, &previous);
        }
        previous = canvas;
        progress.frameDone();
    }
    if (firstCount == 0 && changeCount == 0) return survey;
    // What changes weighs as much as the first frame in all, so that a
    // static background cannot crowd out the moving parts.
    const std::uint64_t weight =
        changeCount == 0 ? 1
                         : std::clamp<std::uint64_t>(firstCount / changeCount, 1, kMaxChangeWeight);
    for (std::uint64_t i = 0; i < weight; ++i) first.add(changes);
    survey.palette = choosePalette(first, maxColors);
    return survey;
}

// The last large change the shared colours were found to fit, if the
// frames since then have not needed colours of their own: the error they
// left and how many histogram cells its colours filled.
struct FittedChange {
    double sharedError;
    double cells;

    // Whether the shared colours fit a change about as well as this one and
    // its colours spread about as far, so that colours of its own would not
    // fit it much better either.
    bool resembles(double error, double otherCells) const {
        return error <= kRejudgedGrowth * sharedError && otherCells <= kRejudgedSpread * cells &&
               cells <= kRejudgedSpread * otherCells;
    }
};
using FittingError = std::optional<FittedChange>;

// Colours of the frame's own when its changes are large and the shared
// colours fit them much worse; nothing when the shared colours do. Building
// the frame's own colours to compare costs more than mapping the frame, so
// a change that the shared colours fit about as well as the last one they
// fitted (a pan, grain) is not judged again.
std::optional<Palette> ownPalette(const Canvas& source, const PreviousFrame& previous,
                                  const Palette& shared, std::size_t maxColors,
                                  FittingError& fitting) {
    const double screenPixels = double(source.pixels.size());
    if (double(changedPixelCount(source, previous.source)) < kSceneChangeShare * screenPixels) {
        return std::nullopt;
    }
    host::ColorHistogram changes;
    addChangedPixels(changes, source, previous.source);
    const double sharedError = paletteError(changes, shared);
    const double cells = double(changes.occupiedCells().size());
    if (fitting && fitting->resembles(sharedError, cells)) return std::nullopt;
    Palette own = choosePalette(changes, maxColors);
    if (sharedError <= kDepartureRatio * paletteError(changes, own)) {
        fitting = FittedChange{sharedError, cells};
        return std::nullopt;
    }
    fitting.reset();
    return own;
}

// A search over the palette that several workers can share.
host::NearestColorSearch listedSearch(const Palette& palette, std::size_t maxWorkers) {
    host::NearestColorSearch search(palette, 0);
    if (maxWorkers > 1) search.listEveryCell(maxWorkers);
    return search;
}

// The area where pixels shown before turn transparent.
Rect vanishingArea(const Canvas& before, const Canvas& after) {
    Rect area;
    for (std::int32_t y = 0; y < after.size.height; ++y) {
        const Pixel* old = before.row(y);
        const Pixel* now = after.row(y);
        for (std::int32_t x = 0; x < after.size.width; ++x) {
            if (isOpaque(old[x]) && !isOpaque(now[x])) {
                area = area.unitedWith(Rect{x, y, x + 1, y + 1});
            }
        }
    }
    return area;
}

// Gives the pixels of the area that differ from the base colours of their
// own, at most maxColors: needed only when a reduced frame must redraw an
// area cleared under it whose kept pixels bring colours of earlier frames.
void reduceChangedPixels(Canvas& shown, const Canvas& base, const Rect& area,
                         std::size_t maxColors) {
    host::ColorHistogram histogram;
    std::vector<std::uint8_t> rgb;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = shown.at(x, y);
            if (!isOpaque(pixel) || pixel == base.at(x, y)) continue;
            rgb.insert(rgb.end(), {host::redOf(pixel), host::greenOf(pixel), host::blueOf(pixel)});
        }
    }
    histogram.addRow(rgb.data(), rgb.size() / 3);
    host::NearestColorSearch search(choosePalette(histogram, maxColors), 0);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            Pixel& pixel = shown.at(x, y);
            if (!isOpaque(pixel) || pixel == base.at(x, y)) continue;
            pixel = opaquePixel(
                search.nearestEntry(host::redOf(pixel), host::greenOf(pixel), host::blueOf(pixel)));
        }
    }
}

host::MaskedBitmap transparentBitmap(const Rect& area) {
    const host::Size size{area.width(), area.height()};
    host::HostBitmap mask(size, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::fill(mask.mutableRow(y), mask.mutableRow(y) + mask.stride(), 0xFF);
    }
    return host::MaskedBitmap(host::HostBitmap(size, host::PixelFormat::Rgb24), std::move(mask));
}

// Collects the frames for the filter. Each frame waits until the next one
// is known, because that decides its disposal: where the next frame shows
// transparency over pixels it drew, it restores the background.
class OutputFrames {
public:
    // Every frame keeps within maxEntries colour-table entries.
    OutputFrames(host::Size screen, std::size_t maxEntries)
        : base_(screen), shown_(screen), maxEntries_(maxEntries) {}

    // What a viewer shows after the frames added so far.
    const Canvas& shown() const { return shown_; }

    void add(const Canvas& shown, std::int32_t delay) {
        const std::int64_t wait = std::max<std::int32_t>(0, delay);
        if (pending_ && shown.pixels == shown_.pixels) {
            delay_ += wait;
            return;
        }
        if (pending_) {
            const Rect vanishing = vanishingArea(shown_, shown);
            if (!vanishing.isEmpty()) {
                disposal_ = host::kDisposalRestoreBackground;
                area_ = area_.unitedWith(vanishing);
            }
            emitPending();
            base_ = shown_;
            if (disposal_ == host::kDisposalRestoreBackground) base_.clear(area_);
            area_ = differingArea(base_, shown);
        } else {
            area_ = shown.bounds();
        }
        shown_ = shown;
        delay_ = wait;
        disposal_ = host::kDisposalNotSpecified;
        pending_ = true;
    }

    std::vector<host::AnimationFrame> finish() {
        if (pending_) emitPending();
        pending_ = false;
        return std::move(frames_);
    }

private:
    void emitPending() {
        // A frame that changes nothing still takes its time on screen.
        const Rect area = area_.isEmpty() ? Rect{0, 0, 1, 1} : area_;
        // Decoders differ on what "restore background" restores: browsers
        // and ImageMagick clear to transparent, while Pillow and FFmpeg clear
        // to transparent only when the disposed frame has a transparency
        // index and else paint a colour. A frame so disposed always gets
        // one, which every decoder reads the same.
        const bool restoresBackground = disposal_ == host::kDisposalRestoreBackground;
        std::optional<host::MaskedBitmap> patch =
            buildFramePatch(base_, shown_, area, maxEntries_, restoresBackground);
        if (!patch) {
            reduceChangedPixels(shown_, base_, area, frameColors(maxEntries_));
            patch = buildFramePatch(base_, shown_, area, maxEntries_, restoresBackground);
        }
        std::int64_t remaining = delay_;
        host::AnimationFrame frame;
        frame.bitmap = std::move(*patch);
        frame.position = {area.left, area.top};
        do {
            const std::int64_t piece = std::min(remaining, kMaxDelay);
            remaining -= piece;
            frame.waitTime = std::int32_t(piece);
            // The disposal follows the last piece only.
            frame.disposal = remaining == 0 ? disposal_ : host::kDisposalNotSpecified;
            frames_.push_back(frame);
            frame.bitmap = transparentBitmap(area);
        } while (remaining > 0);
    }

    Canvas base_;
    Canvas shown_;
    std::size_t maxEntries_;
    Rect area_;
    std::int64_t delay_ = 0;
    std::int32_t disposal_ = host::kDisposalNotSpecified;
    bool pending_ = false;
    std::vector<host::AnimationFrame> frames_;
};

// Maps one composited screen: exactly when it has few enough colours, else
// onto its own colours or the shared ones.
void mapScreen(const Canvas& source, const PreviousFrame& previous, bool reduced,
               const std::optional<Palette>& own, host::NearestColorSearch* sharedSearch,
               const OptimizerSettings& settings, Canvas& shown) {
    if (!reduced) {
        shown = source;
    } else if (own) {
        // Listing every cell costs more than one frame's lookups save; one
        // worker lists only the cells it meets.
        host::NearestColorSearch search(*own, 0);
        mapFrameStably(source, previous, search, settings.dither, 1, shown);
    } else {
        mapFrameStably(source, previous, *sharedSearch, settings.dither, settings.maxWorkers,
                       shown);
    }
}

// Composites the frames and maps their colours, one after another, handing
// each screen on; stops early when the queue's reader gave up, and throws
// when the progress asks to stop. Whether the next frame needs colours of
// its own is worked out while this one is mapped.
void mapFrames(const std::vector<InputFrame>& frames, host::Size screen, const Survey& survey,
               const OptimizerSettings& settings, FrameQueue& queue, FrameProgress& progress) {
    if (frames.empty()) return;
    FrameCompositor compositor(screen);
    Canvas previousSource(screen);
    Canvas previousShown(screen);
    Canvas shown(screen);
    Canvas source = compositor.show(frames.front());
    Canvas nextSource(screen);
    std::optional<Palette> own;
    FittingError fitting;
    LzwFriendlyColors lzwFriendly(settings.lzwErrorFactor, settings.maxWorkers);
    const std::size_t maxColors = frameColors(settings.maxColors);
    // Listed once for every frame that uses the shared colours, while the
    // first frame's own colours are judged.
    std::optional<host::NearestColorSearch> sharedSearch;
    const host::ParallelTasks start(2, 2);
    start.run([&](std::size_t step, std::size_t) {
        if (step == 0 && !survey.palette.empty()) {
            sharedSearch = listedSearch(survey.palette, settings.maxWorkers);
        } else if (step == 1 && survey.reduced.front()) {
            own = ownPalette(source, PreviousFrame{}, survey.palette, maxColors, fitting);
        }
    });
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PreviousFrame previous =
            i == 0 ? PreviousFrame{} : PreviousFrame{&previousSource, &previousShown};
        const bool hasNext = i + 1 < frames.size();
        if (hasNext) nextSource = compositor.show(frames[i + 1]);
        std::optional<Palette> nextOwn;
        const host::ParallelTasks steps(hasNext ? 2 : 1, 2);
        steps.run([&](std::size_t step, std::size_t) {
            if (step == 0) {
                mapScreen(source, previous, survey.reduced[i], own,
                          sharedSearch ? &*sharedSearch : nullptr, settings, shown);
                if (survey.reduced[i]) {
                    lzwFriendly.apply(source, previous.shown, shown);
                } else if (settings.lossyOnExactFrames) {
                    lzwFriendly.apply(source, previous.shown, shown, kExactFrameError);
                }
            } else if (survey.reduced[i + 1]) {
                nextOwn = ownPalette(nextSource, PreviousFrame{&source, nullptr}, survey.palette,
                                     maxColors, fitting);
            }
        });
        if (!queue.push(ShownScreen{shown, frames[i].delay})) return;
        progress.frameDone();
        std::swap(previousSource, source);
        std::swap(source, nextSource);
        std::swap(previousShown, shown);
        own = std::move(nextOwn);
    }
}

void cutFrames(FrameQueue& queue, OutputFrames& output) {
    try {
        while (std::optional<ShownScreen> next = queue.pop()) output.add(next->canvas, next->delay);
    } catch (...) {
        queue.abandon();
        throw;
    }
}

// Closes the queue when the mapping ends, also by an exception, so that the
// reader finishes before the queue goes.
struct QueueCloser {
    FrameQueue& queue;
    ~QueueCloser() { queue.close(); }
};

}  // namespace

host::HostAnimation optimizeAnimation(const std::vector<InputFrame>& frames, host::Size screen,
                                      std::uint16_t loopCount, const OptimizerSettings& asked) {
    OptimizerSettings settings = asked;
    settings.maxColors = std::clamp(settings.maxColors, kMinFrameEntries, kMaxFrameEntries);
    FrameProgress progress(settings.monitor, frames.size());
    const Survey survey =
        surveyAnimation(frames, screen, frameColors(settings.maxColors), progress);
    OutputFrames output(screen, settings.maxColors);
    // Mapping a frame and cutting the one before it run side by side.
    FrameQueue queue(kQueuedScreens);
    std::future<void> cutting;
    try {
        cutting = std::async(std::launch::async, [&] { cutFrames(queue, output); });
    } catch (const std::system_error&) {
        // Without a second thread, every screen waits for the cutting.
        FrameQueue unbounded(frames.size() + 1);
        mapFrames(frames, screen, survey, settings, unbounded, progress);
        unbounded.close();
        cutFrames(unbounded, output);
    }
    if (cutting.valid()) {
        {
            const QueueCloser closer{queue};
            mapFrames(frames, screen, survey, settings, queue, progress);
        }
        cutting.get();
    }
    host::HostAnimation animation;
    animation.frames = output.finish();
    animation.displaySize = screen;
    animation.loopCount = loopCount;
    return animation;
}

}  // namespace animation
