#include "AnimationOptimizer.hpp"

#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "AnimationPalette.hpp"
#include "AreaPixels.hpp"
#include "Canvas.hpp"
#include "CanvasPatch.hpp"
#include "FrameCompositor.hpp"
#include "FramePatch.hpp"
#include "FrameProgress.hpp"
#include "FrameQueue.hpp"
#include "FrameSink.hpp"
#include "GrainDifference.hpp"
#include "HeldFrames.hpp"
#include "HeldScreens.hpp"
#include "LzwFriendlyColors.hpp"
#include "NearestColorSearch.hpp"
#include "ParallelTasks.hpp"
#include "ScreenColors.hpp"
#include "StableMapping.hpp"

namespace animation {

namespace {

// Changes weigh at most this many times a pixel of the first frame.
constexpr std::uint64_t kMaxChangeWeight = 16;
// The first frame gets them when the shared colours leave this much more
// error.
constexpr double kDepartureRatio = 1.25;
// Screens mapped ahead of the cutting.
constexpr std::size_t kQueuedScreens = 2;
// The mean squared colour error that an explicit lossy step takes for a
// frame shown exactly: about what reducing a photo to 255 colours leaves,
// so that --lossy F strays about as far on a palette GIF as on a photo.
constexpr double kExactFrameError = 100;
// Still pixels are drawn again from this many times the mean error of the
// still pixels shown off their source on: the pixels furthest off are
// where the colours that drew them were short, and the frame's colours
// are spent on few enough of them to bring those closer.
constexpr std::uint64_t kStillRefinedErrorRatio = 2;
// A still pixel is drawn again only where that divides its squared error by
// more than this: a pixel redrawn breaks the transparent run that would have
// kept it almost for free, worth it for a large step closer only.
constexpr int kStillRedrawGain = 2;
// The smallest budget: one colour and transparency.
constexpr std::size_t kMinFrameEntries = 2;

using Palette = std::vector<host::PaletteEntry>;

// What a first pass over the animation finds: how many colours a reduced
// frame shows, which frames need colour reduction, and the colours they
// share.
struct Survey {
    std::size_t colors = 0;
    std::vector<bool> reduced;
    // Which frames start holding a screen (see heldScreens).
    std::vector<bool> held;
    Palette palette;
    // Whether frames are drawn without transparency, every table entry a
    // colour.
    bool drawnWhole = false;
    // Whether the colours are as few as the source's grain hides.
    bool underGrain = false;
};

// The survey for one number of colours a reduced frame may show.
class ReductionSurvey {
public:
    ReductionSurvey(std::size_t colors, const host::ChannelWeights& weights, double colorErrorRatio)
        : colors_(colors),
          weights_(weights),
          colorErrorRatio_(colorErrorRatio),
          screenColors_(colors) {}

    void add(const Canvas& canvas, const CanvasPatch* before) {
        if (before) {
            screenColors_.update(canvas, *before);
        } else {
            screenColors_.count(canvas);
        }
        const bool reduce = screenColors_.exceeded();
        reduced_.push_back(reduce);
        if (reduce && firstCount_ == 0) {
            firstCount_ = addChangedPixels(first_, AreaPixels(canvas), nullptr);
            // Neighbours' grain is independent: their difference carries
            // the error of both.
            if (colorErrorRatio_ > 1) grainError_ = grainDifference(canvas) / 2.0;
        } else if (reduce) {
            const AreaPixels previous(*before);
            changeCount_ +=
                addChangedPixels(changes_, AreaPixels(canvas, previous.area()), &previous);
        }
    }

    Survey finish() {
        Survey survey;
        survey.colors = colors_;
        survey.reduced = std::move(reduced_);
        if (firstCount_ == 0 && changeCount_ == 0) return survey;
        // What changes weighs as much as the first frame in all, so that a
        // static background cannot crowd out the moving parts.
        const std::uint64_t weight =
            changeCount_ == 0
                ? 1
                : std::clamp<std::uint64_t>(firstCount_ / changeCount_, 1, kMaxChangeWeight);
        for (std::uint64_t i = 0; i < weight; ++i) first_.add(changes_);
        // The colours the animation's palette needed serve every frame's
        // own too: one fitting, not one a frame.
        FittedPalette fitted =
            choosePaletteWithin(first_.occupiedCells(), colors_, colorErrorRatio_, weights_,
                                host::kConversionWorkers, grainError_);
        survey.palette = std::move(fitted.palette);
        survey.colors = fitted.colors;
        survey.underGrain = fitted.underGrain;
        return survey;
    }

private:
    std::size_t colors_;
    host::ChannelWeights weights_;
    double colorErrorRatio_;
    // The squared error the grain of the first reduced screen puts in each
    // pixel, measured only where the colours are fitted to the source.
    double grainError_ = 0;
    ScreenColors screenColors_;
    std::vector<bool> reduced_;
    host::ColorHistogram first_;
    host::ColorHistogram changes_;
    std::uint64_t firstCount_ = 0;
    std::uint64_t changeCount_ = 0;
};

bool opaqueInside(const AreaPixels& pixels) {
    const Rect& area = pixels.area();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* row = pixels.row(y);
        if (std::find(row, row + area.width(), kTransparentPixel) != row + area.width()) {
            return false;
        }
    }
    return true;
}

// Whether the screen shows what it showed before over the area of its last
// change.
bool changesNothing(const Canvas& canvas, const CanvasPatch& before) {
    const AreaPixels previous(before);
    return changedPixelCount(AreaPixels(canvas, before.area), &previous) == 0;
}

// A reduced frame shows one colour fewer than it has table entries, keeping
// one for transparency. A budget of two entries would leave one colour: an
// animation that never shows transparency then draws its frames without it,
// two colours each. Which frames hold a screen is found only when findHeld.
Survey surveyAnimation(FrameSource& frames, host::Size screen, std::size_t maxEntries,
                       const host::ChannelWeights& weights, double colorErrorRatio, bool findHeld,
                       FrameProgress& progress) {
    FrameCompositor compositor(screen);
    ReductionSurvey masked(frameColors(maxEntries), weights, colorErrorRatio);
    std::optional<ReductionSurvey> whole;
    if (maxEntries == kMinFrameEntries) whole.emplace(maxEntries, weights, colorErrorRatio);
    bool opaque = true;
    std::vector<std::int32_t> delays;
    std::vector<bool> unchanged;
    for (std::size_t i = 0; i < frames.frameCount(); ++i) {
        const InputFrame& frame = frames.next();
        const Canvas& canvas = compositor.show(frame);
        const CanvasPatch* before = i == 0 ? nullptr : &compositor.before();
        if (findHeld) {
            delays.push_back(frame.delay);
            unchanged.push_back(before && changesNothing(canvas, *before));
        }
        masked.add(canvas, before);
        if (whole) {
            whole->add(canvas, before);
            opaque = opaque && opaqueInside(AreaPixels(canvas, compositor.changedArea()));
        }
        progress.frameDone();
    }
    const bool drawnWhole = whole && opaque;
    Survey survey = drawnWhole ? whole->finish() : masked.finish();
    survey.drawnWhole = drawnWhole;
    survey.held =
        findHeld ? heldScreens(delays, unchanged) : std::vector<bool>(frames.frameCount(), false);
    return survey;
}

// The colours of the pixels that changed, exact where the settings ask and
// they are few enough, else the means of histogram cells.
std::vector<host::WeightedColor> colorsToFit(const AreaPixels& source, const AreaPixels* previous,
                                             const OptimizerSettings& settings) {
    std::optional<std::vector<host::WeightedColor>> exact;
    if (settings.exactOwnColors) exact = changedColors(source, previous);
    if (exact) return std::move(*exact);
    host::ColorHistogram changes;
    addChangedPixels(changes, source, previous);
    return changes.occupiedCells();
}

// Colours of the frame's own when its changes cover at least the share of
// the screen the settings ask; nothing when the shared colours serve.
// Fitted to what the frame shows, they leave a large change less error than
// colours shared with the whole animation, and that lets more of its pixels
// keep the colour already on screen. The first frame gets them only when
// the shared colours, mostly its own anyway, fit it much worse: later
// frames that change little add shared colours to its screen, a mix that an
// area redrawn under a disposal would have to reduce again.
// Still pixels to draw again (see stillPixelsToRefine) count among the
// colours fitted.
std::optional<Palette> ownPalette(const AreaPixels& source, const AreaPixels* previous,
                                  double screenPixels, const Palette& shared, std::size_t maxColors,
                                  const OptimizerSettings& settings,
                                  const AreaPixels* stillToRefine = nullptr) {
    const std::size_t maxWorkers = settings.maxWorkers;
    const double changed = double(changedPixelCount(source, previous));
    if (changed == 0 || changed < settings.ownColorsShare * screenPixels) return std::nullopt;
    // The changed colours are read once for every use.
    std::vector<host::WeightedColor> changedCells = colorsToFit(source, previous, settings);
    if (stillToRefine) {
        const std::vector<host::WeightedColor> still =
            colorsToFit(*stillToRefine, nullptr, settings);
        changedCells.insert(changedCells.end(), still.begin(), still.end());
    }
    Palette own = choosePalette(changedCells, maxColors, maxWorkers, settings.paletteWeights);
    if (!previous && paletteError(changedCells, shared, maxWorkers) <=
                         kDepartureRatio * paletteError(changedCells, own, maxWorkers)) {
        return std::nullopt;
    }
    return own;
}

// A search over the palette that several workers can share.
host::NearestColorSearch listedSearch(const Palette& palette, const OptimizerSettings& settings) {
    host::NearestColorSearch search(palette, 0, host::NearestColorSearch::Lookup::throughCells,
                                    settings.mappingWeights);
    if (settings.maxWorkers > 1) search.listEveryCell(settings.maxWorkers);
    return search;
}

// The area where pixels shown before turn transparent.
Rect vanishingArea(const Canvas& before, const CanvasPatch& after) {
    const Rect& area = after.area;
    Rect vanishing;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* old = before.row(y) + area.left;
        const Pixel* now = after.row(y);
        for (std::int32_t x = 0; x < area.width(); ++x) {
            if (isOpaque(old[x]) && !isOpaque(now[x])) {
                vanishing = vanishing.unitedWith(Rect{area.left + x, y, area.left + x + 1, y + 1});
            }
        }
    }
    return vanishing;
}

// Gives the pixels of the patch that differ from the base (every opaque one
// without a base) colours of their own, at most maxColors: needed only when
// a reduced frame must redraw an area cleared under it, or drawn whole,
// whose kept pixels bring colours of earlier frames. Pixels that show again
// what a viewer showed before their area was restored to background keep
// their colours while those fit the budget, and the others share what is
// left: still pixels then do not flicker where a frame redraws them.
void reduceChangedPixels(CanvasPatch& shown, const AreaPixels* base, const CanvasPatch* restored,
                         std::size_t maxColors) {
    const Rect& area = shown.area;
    const auto shownAgain = [&](Pixel pixel, std::int32_t x, std::int32_t y) {
        if (!restored) return false;
        const Rect& cleared = restored->area;
        return x >= cleared.left && x < cleared.right && y >= cleared.top && y < cleared.bottom &&
               isOpaque(pixel) && pixel == restored->at(x, y);
    };
    // The colours shown again, the most used first, as many as the budget
    // takes: a still area's colours cover many pixels, while pixels that
    // change and happen to show the same colour again are few.
    std::map<host::ColorWord, std::size_t> uses;
    for (std::int32_t y = area.top; restored && y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = shown.at(x, y);
            if (shownAgain(pixel, x, y)) ++uses[colorOf(pixel)];
        }
    }
    std::vector<std::pair<std::size_t, host::ColorWord>> ranked;
    for (const auto& [color, count] : uses) ranked.emplace_back(count, color);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    ranked.resize(std::min(ranked.size(), maxColors));
    std::set<host::ColorWord> keptColors;
    for (const auto& entry : ranked) keptColors.insert(entry.second);
    const auto changed = [&](Pixel pixel, std::int32_t x, std::int32_t y) {
        return isOpaque(pixel) && (!base || pixel != base->at(x, y)) &&
               !(shownAgain(pixel, x, y) && keptColors.count(colorOf(pixel)) != 0);
    };
    Palette palette;
    for (const host::ColorWord color : keptColors) {
        palette.push_back({host::redOf(color), host::greenOf(color), host::blueOf(color)});
    }
    host::ColorHistogram histogram;
    std::vector<std::uint8_t> rgb;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = shown.at(x, y);
            if (!changed(pixel, x, y)) continue;
            rgb.insert(rgb.end(), {host::redOf(pixel), host::greenOf(pixel), host::blueOf(pixel)});
        }
    }
    if (rgb.empty()) return;
    histogram.addRow(rgb.data(), rgb.size() / 3);
    if (keptColors.size() < maxColors) {
        const Palette own = choosePalette(histogram, maxColors - keptColors.size());
        palette.insert(palette.end(), own.begin(), own.end());
    }
    host::NearestColorSearch search(palette, 0);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            Pixel& pixel = shown.pixels[std::size_t(y - area.top) * std::size_t(area.width()) +
                                        std::size_t(x - area.left)];
            if (!changed(pixel, x, y)) continue;
            pixel = opaquePixel(
                search.nearestEntry(host::redOf(pixel), host::greenOf(pixel), host::blueOf(pixel)));
        }
    }
}

// Where the screen to draw still shows what it showed when its area was
// restored to background, the drawn pixels take again the colours a viewer
// showed then, which a reduction may have given them; whether any changed.
bool showStillPixelsAsBefore(CanvasPatch& drawn, const CanvasPatch& shownBefore,
                             const CanvasPatch& screenBefore) {
    const Rect& area = shownBefore.area;
    const Rect& inside = drawn.area;
    bool changed = false;
    for (std::int32_t y = std::max(area.top, inside.top); y < std::min(area.bottom, inside.bottom);
         ++y) {
        for (std::int32_t x = std::max(area.left, inside.left);
             x < std::min(area.right, inside.right); ++x) {
            Pixel& pixel = drawn.pixels[std::size_t(y - inside.top) * std::size_t(inside.width()) +
                                        std::size_t(x - inside.left)];
            const Pixel before = shownBefore.at(x, y);
            if (isOpaque(pixel) && pixel == screenBefore.at(x, y) && isOpaque(before) &&
                pixel != before) {
                pixel = before;
                changed = true;
            }
        }
    }
    return changed;
}

host::MaskedBitmap transparentBitmap(const Rect& area) {
    const host::Size size{area.width(), area.height()};
    host::HostBitmap mask(size, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::fill(mask.mutableRow(y), mask.mutableRow(y) + mask.stride(), 0xFF);
    }
    return host::MaskedBitmap(host::HostBitmap(size, host::PixelFormat::Rgb24), std::move(mask));
}

// The patch's pixels inside the area (within the patch).
CanvasPatch subPatch(const CanvasPatch& patch, const Rect& area) {
    CanvasPatch part;
    if (area.isEmpty()) return part;
    part.area = area;
    part.pixels.reserve(std::size_t(area.width()) * std::size_t(area.height()));
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* row = patch.row(y) + (area.left - patch.area.left);
        part.pixels.insert(part.pixels.end(), row, row + area.width());
    }
    return part;
}

// Writes the smaller patch's pixels into the larger one, which holds its area.
void pasteInto(const CanvasPatch& small, CanvasPatch& large) {
    for (std::int32_t y = small.area.top; y < small.area.bottom; ++y) {
        const Pixel* row = small.row(y);
        std::copy(
            row, row + small.area.width(),
            large.pixels.begin() +
                std::ptrdiff_t(std::size_t(y - large.area.top) * std::size_t(large.area.width()) +
                               std::size_t(small.area.left - large.area.left)));
    }
}

// Cuts the screens into frames for the filter. Each frame waits until the next one
// is known, because that decides its disposal: where the next frame shows
// transparency over pixels it drew, it restores the background. Only the
// screen to show is kept whole; what a viewer shows before it differs from
// it only inside the waiting frame's area, and is kept for that area alone.
class OutputFrames {
public:
    // Every frame keeps within maxEntries colour-table entries, laid out
    // compactly by the filter when compactTables; drawn whole, the screens
    // show no transparency and may use every entry for colours.
    // Each frame goes to the sink once the next screen has decided it.
    OutputFrames(std::size_t maxEntries, bool drawnWhole, bool compactTables, FrameSink& sink)
        : maxEntries_(maxEntries),
          drawnWhole_(drawnWhole),
          compactTables_(compactTables),
          sink_(sink) {}

    void add(ShownScreen screen) {
        const std::int64_t wait = std::max<std::int32_t>(0, screen.delay);
        CanvasPatch& changes = screen.changes;
        if (!pending_) {
            // The first screen comes whole, over a transparent screen.
            const Rect& area = changes.area;
            shown_ = Canvas(host::Size{area.width(), area.height()}, std::move(changes.pixels));
            area_ = shown_.bounds();
            base_ = CanvasPatch{};
            overTransparency_ = true;
            delay_ = wait;
            disposal_ = host::kDisposalNotSpecified;
            pending_ = true;
            return;
        }
        if (showsPatch(shown_, changes)) {
            delay_ += wait;
            return;
        }
        const Rect vanishing = vanishingArea(shown_, changes);
        if (!vanishing.isEmpty()) {
            disposal_ = host::kDisposalRestoreBackground;
            extendPending(area_.unitedWith(vanishing));
        }
        const std::optional<CanvasPatch> left = emitPending();
        if (left) {
            // What a viewer shows after the frame, wherever it may differ
            // from the next screen.
            CanvasPatch viewer = copyArea(shown_, area_.unitedWith(changes.area));
            pasteInto(*left, viewer);
            paste(changes, shown_);
            area_ = differingArea(AreaPixels(viewer), shown_);
            base_ = subPatch(viewer, area_);
        } else {
            // A viewer shows the screen as it is; the next one changes only
            // inside its changes' area.
            const CanvasPatch viewer = copyArea(shown_, changes.area);
            paste(changes, shown_);
            area_ = differingArea(AreaPixels(viewer), shown_);
            base_ = subPatch(viewer, area_);
        }
        overTransparency_ = false;
        delay_ = wait;
        disposal_ = host::kDisposalNotSpecified;
    }

    // Hands on the last frame.
    void finish() {
        if (pending_) emitPending();
        pending_ = false;
    }

private:
    // What a viewer shows before the waiting frame, over its area.
    std::optional<AreaPixels> base() const {
        if (overTransparency_) return std::nullopt;
        return AreaPixels(base_);
    }

    // The waiting frame covers the larger area; what a viewer shows before
    // it is what it shows itself outside its area.
    void extendPending(const Rect& area) {
        if (overTransparency_) {
            area_ = area;
            return;
        }
        CanvasPatch extended = copyArea(shown_, area);
        pasteInto(base_, extended);
        base_ = std::move(extended);
        area_ = area;
    }

    // Hands the waiting frame on; returns what a viewer shows over its area
    // after it, its disposal done, where that is not the screen to show.
    std::optional<CanvasPatch> emitPending() {
        // A frame that changes nothing still takes its time on screen.
        if (area_.isEmpty()) extendPending(Rect{0, 0, 1, 1});
        const std::optional<AreaPixels> before = base();
        const AreaPixels* basePixels = before ? &*before : nullptr;
        // Decoders differ on what "restore background" restores: browsers
        // and ImageMagick clear to transparent, while Pillow and FFmpeg clear
        // to transparent only when the disposed frame has a transparency
        // index and else paint a colour. A frame so disposed always gets
        // one, which every decoder reads the same.
        const bool restoresBackground = disposal_ == host::kDisposalRestoreBackground;
        const bool redraws = !restoredShown_.area.isEmpty();
        std::optional<CanvasPatch> left;
        if (redraws) {
            left = copyArea(shown_, area_);
            if (!showStillPixelsAsBefore(*left, restoredShown_, restoredScreen_)) left.reset();
        }
        std::optional<host::MaskedBitmap> patch =
            buildFramePatch(basePixels, left ? AreaPixels(*left) : AreaPixels(shown_, area_),
                            maxEntries_, compactTables_, restoresBackground);
        if (!patch) {
            if (!left) left = copyArea(shown_, area_);
            // Drawn whole, a frame's kept pixels may bring colours of earlier
            // frames too: the area's pixels all share its entries.
            if (drawnWhole_) {
                reduceChangedPixels(*left, nullptr, nullptr, maxEntries_);
            } else {
                reduceChangedPixels(*left, basePixels, redraws ? &restoredShown_ : nullptr,
                                    frameColors(maxEntries_));
            }
            patch = buildFramePatch(basePixels, AreaPixels(*left), maxEntries_, compactTables_,
                                    restoresBackground);
        }
        std::int64_t remaining = delay_;
        host::AnimationFrame frame;
        frame.bitmap = std::move(*patch);
        frame.position = {area_.left, area_.top};
        do {
            // GIF stores a delay in 16 bits.
            const std::int64_t piece = std::min(remaining, std::int64_t{giflimits::kMaxFieldValue});
            remaining -= piece;
            frame.waitTime = std::int32_t(piece);
            // The disposal follows the last piece only.
            frame.disposal = remaining == 0 ? disposal_ : host::kDisposalNotSpecified;
            sink_.add(frame);
            if (remaining > 0) frame.bitmap = transparentBitmap(area_);
        } while (remaining > 0);
        restoredShown_ = CanvasPatch{};
        restoredScreen_ = CanvasPatch{};
        if (disposal_ == host::kDisposalRestoreBackground) {
            restoredScreen_ = copyArea(shown_, area_);
            restoredShown_ = left ? std::move(*left) : restoredScreen_;
            left = CanvasPatch{
                area_, std::vector<Pixel>(std::size_t(area_.width()) * std::size_t(area_.height()),
                                          kTransparentPixel)};
        }
        return left;
    }

    Canvas shown_;
    CanvasPatch base_;
    // What a viewer showed over the area the last frame restored to
    // background, and the screen it stood for there, until the frame that
    // redraws the area is handed on.
    CanvasPatch restoredShown_;
    CanvasPatch restoredScreen_;
    bool overTransparency_ = false;
    std::size_t maxEntries_;
    bool drawnWhole_;
    bool compactTables_;
    Rect area_;
    std::int64_t delay_ = 0;
    std::int32_t disposal_ = host::kDisposalNotSpecified;
    bool pending_ = false;
    FrameSink& sink_;
};

// Maps the changed area of one composited screen onto its own colours or
// the shared ones.
void mapReduced(const AreaPixels& source, const AreaPixels* previous,
                const std::optional<Palette>& own, host::NearestColorSearch* sharedSearch,
                const OptimizerSettings& settings, Canvas& shown) {
    if (own) {
        // Listing every cell costs more than one frame's lookups save: only
        // the blocks of the frame's colours are listed, side by side, and
        // the workers then share the search.
        host::NearestColorSearch search(*own, 0, host::NearestColorSearch::Lookup::throughCells,
                                        settings.mappingWeights);
        const Rect& area = source.area();
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            const Pixel* row = source.row(y);
            for (std::int32_t x = 0; x < area.width(); ++x) {
                if (isOpaque(row[x])) {
                    search.markNeeded(host::redOf(row[x]), host::greenOf(row[x]),
                                      host::blueOf(row[x]));
                }
            }
        }
        search.listNeededCells(settings.maxWorkers);
        mapFrameStably(source, previous, search, settings.dither, settings.maxWorkers, shown);
    } else {
        mapFrameStably(source, previous, *sharedSearch, settings.dither, settings.maxWorkers,
                       shown);
    }
}

// Draws a held screen again closer to its source: colours fitted to the
// pixels the screen shows furthest from their source (beyond its mean
// error), each pixel taking the nearest of them only where that is closer
// than the colour on screen. The picture then shows the colours of two
// palettes, as a still of twice the colours would.
void refineHeldScreen(const AreaPixels& source, const AreaPixels& onScreen, std::size_t maxColors,
                      const OptimizerSettings& settings, Canvas& shown) {
    const Rect& area = source.area();
    std::uint64_t errorSum = 0;
    std::uint64_t opaque = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = source.at(x, y);
            if (!isOpaque(pixel)) continue;
            errorSum += std::uint64_t(squaredDistance(pixel, onScreen.at(x, y)));
            ++opaque;
        }
    }
    if (errorSum == 0) return;
    const std::uint64_t meanError = errorSum / opaque;
    // The pixels to fit, the others transparent so that they do not count.
    CanvasPatch furthest{area,
                         std::vector<Pixel>(std::size_t(area.width()) * std::size_t(area.height()),
                                            kTransparentPixel)};
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = source.at(x, y);
            if (isOpaque(pixel) &&
                std::uint64_t(squaredDistance(pixel, onScreen.at(x, y))) > meanError) {
                furthest.pixels[std::size_t(y - area.top) * std::size_t(area.width()) +
                                std::size_t(x - area.left)] = pixel;
            }
        }
    }
    const Palette refined = choosePalette(colorsToFit(AreaPixels(furthest), nullptr, settings),
                                          maxColors, settings.maxWorkers, settings.paletteWeights);
    if (refined.empty()) return;
    host::NearestColorSearch search(refined, 0, host::NearestColorSearch::Lookup::throughCells,
                                    settings.mappingWeights);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = source.at(x, y);
            if (!isOpaque(pixel)) continue;
            const Pixel nearest = opaquePixel(
                search.nearestEntry(host::redOf(pixel), host::greenOf(pixel), host::blueOf(pixel)));
            if (squaredDistance(pixel, nearest) < squaredDistance(pixel, onScreen.at(x, y))) {
                shown.at(x, y) = nearest;
            }
        }
    }
}

// The source pixels inside the area that did not change since the previous
// screen yet are shown further from their source than kStillRefinedErrorRatio
// times the mean error of the area's still pixels shown off their source,
// the others transparent; nothing when no still pixel is off its source. A frame that redraws the
// area anyway can bring them closer with colours fitted to them too: otherwise they would keep, for
// as long as they stay, the colours a palette fitted to other pixels gave them when they were
// drawn.
std::optional<CanvasPatch> stillPixelsToRefine(const AreaPixels& source, const AreaPixels& previous,
                                               const Canvas& shown) {
    const Rect& area = source.area();
    const auto still = [&](std::int32_t x, std::int32_t y) {
        const Pixel pixel = source.at(x, y);
        return isOpaque(pixel) && pixel == previous.at(x, y);
    };
    std::uint64_t errorSum = 0;
    std::uint64_t offSource = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            if (!still(x, y)) continue;
            const auto error = std::uint64_t(squaredDistance(source.at(x, y), shown.at(x, y)));
            errorSum += error;
            if (error > 0) ++offSource;
        }
    }
    if (errorSum == 0) return std::nullopt;
    const std::uint64_t least = kStillRefinedErrorRatio * errorSum / offSource;
    CanvasPatch furthest{area,
                         std::vector<Pixel>(std::size_t(area.width()) * std::size_t(area.height()),
                                            kTransparentPixel)};
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            if (still(x, y) &&
                std::uint64_t(squaredDistance(source.at(x, y), shown.at(x, y))) > least) {
                furthest.pixels[std::size_t(y - area.top) * std::size_t(area.width()) +
                                std::size_t(x - area.left)] = source.at(x, y);
            }
        }
    }
    return furthest;
}

// Each opaque pixel of still takes its nearest colour of the palette where
// that leaves less than 1 / kStillRedrawGain of the error of what the
// screen shows.
void drawCloser(const CanvasPatch& still, const Palette& palette, Canvas& shown) {
    host::NearestColorSearch search(palette, 0);
    const Rect& area = still.area;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* row = still.row(y);
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = row[x - area.left];
            if (!isOpaque(pixel)) continue;
            const Pixel nearest = opaquePixel(
                search.nearestEntry(host::redOf(pixel), host::greenOf(pixel), host::blueOf(pixel)));
            if (kStillRedrawGain * squaredDistance(pixel, nearest) <
                squaredDistance(pixel, shown.at(x, y))) {
                shown.at(x, y) = nearest;
            }
        }
    }
}

// Composites the frames and maps their colours, one after another, handing
// on what each changes; stops early when the queue's reader gave up, and
// throws when the progress asks to stop. Frames are handled in the area
// they change: the screen is held once as composited and, when colours are
// reduced, once as shown.
void mapFrames(FrameSource& frames, host::Size screen, const Survey& survey,
               const OptimizerSettings& settings, FrameQueue& queue, FrameProgress& progress) {
    if (frames.frameCount() == 0) return;
    frames.rewind();
    FrameCompositor compositor(screen);
    const bool anyReduced =
        std::find(survey.reduced.begin(), survey.reduced.end(), true) != survey.reduced.end();
    // What a viewer is shown is kept only where it may differ from the source.
    const bool keepsShown = anyReduced || settings.lossyOnExactFrames;
    Canvas shown(keepsShown ? screen : host::Size{0, 0});
    // Where shown may differ from the composited screen.
    Rect unlikeSource;
    LzwFriendlyColors lzwFriendly(settings.lzwErrorFactor, settings.maxWorkers,
                                  settings.keptColorMargin);
    // A held screen drawn again keeps the colour on screen only within the
    // lossy step's tolerance.
    LzwFriendlyColors heldLzwFriendly(settings.lzwErrorFactor, settings.maxWorkers);
    const auto refines = [&](std::size_t i) {
        return settings.refineHeldScreens && survey.reduced[i] && survey.held[i];
    };
    const std::size_t maxColors = survey.colors;
    const double screenPixels = double(screen.width) * double(screen.height);
    std::optional<host::NearestColorSearch> sharedSearch;
    // The compositor shows the next frame already, its own colours chosen,
    // when it was composited while this one was mapped.
    bool composedAhead = false;
    std::optional<Palette> ownAhead;
    std::int32_t delay = 0;
    const Canvas* shownByCompositor = nullptr;
    const auto composeNext = [&] {
        const InputFrame& frame = frames.next();
        shownByCompositor = &compositor.show(frame);
        delay = frame.delay;
    };
    for (std::size_t i = 0; i < frames.frameCount(); ++i) {
        if (!composedAhead) composeNext();
        const Canvas& composited = *shownByCompositor;
        const std::int32_t frameDelay = delay;
        const Rect area = compositor.changedArea();
        const AreaPixels source(composited, area);
        const AreaPixels before(compositor.before());
        const AreaPixels* previous = i == 0 ? nullptr : &before;
        std::optional<Palette> own;
        std::optional<CanvasPatch> stillToRefine;
        // A held screen drawn again takes colours of its own below. The frame
        // before it did not read ahead.
        const bool refining = refines(i) && !unlikeSource.isEmpty();
        if (composedAhead) {
            own = std::exchange(ownAhead, std::nullopt);
            composedAhead = false;
        } else if (i == 0) {
            // The shared colours are listed once for every frame that uses
            // them, while the first frame's own colours are judged.
            const host::ParallelTasks start(2, 2);
            start.run([&](std::size_t step, std::size_t) {
                if (step == 0 && !survey.palette.empty()) {
                    sharedSearch = listedSearch(survey.palette, settings);
                } else if (step == 1 && survey.reduced.front()) {
                    own = ownPalette(source, nullptr, screenPixels, survey.palette, maxColors,
                                     settings);
                }
            });
        } else if (survey.reduced[i] && !refining) {
            if (settings.refineStillPixels)
                stillToRefine = stillPixelsToRefine(source, before, shown);
            const std::optional<AreaPixels> still =
                stillToRefine ? std::optional<AreaPixels>(AreaPixels(*stillToRefine))
                              : std::nullopt;
            own = ownPalette(source, previous, screenPixels, survey.palette, maxColors, settings,
                             still ? &*still : nullptr);
            if (!own) stillToRefine.reset();
        }
        CanvasPatch changes;
        if (refining) {
            const CanvasPatch shownBefore = copyArea(shown, unlikeSource);
            const AreaPixels shownBase(shownBefore);
            const AreaPixels picture(composited, unlikeSource);
            refineHeldScreen(picture, shownBase, maxColors, settings, shown);
            heldLzwFriendly.apply(picture, &shownBase, shown);
            changes = copyArea(shown, unlikeSource);
        } else if (!survey.reduced[i] && !settings.lossyOnExactFrames) {
            // Shown exactly, also where earlier frames were reduced.
            const Rect exact = area.unitedWith(unlikeSource);
            changes = copyArea(composited, exact);
            if (keepsShown) paste(changes, shown);
            unlikeSource = Rect{};
        } else {
            const CanvasPatch shownBefore = i == 0 ? CanvasPatch{} : copyArea(shown, area);
            const AreaPixels shownBase(shownBefore);
            const auto map = [&](const AreaPixels& mapped, const AreaPixels* mappedPrevious) {
                mapReduced(mapped, mappedPrevious, own, sharedSearch ? &*sharedSearch : nullptr,
                           settings, shown);
                lzwFriendly.apply(mapped, i == 0 ? nullptr : &shownBase, shown);
                // After the LZW-friendly step, which would let the colour on
                // screen stand for them again.
                if (stillToRefine) drawCloser(*stillToRefine, *own, shown);
            };
            // Still pixels to refine are read from the screen this frame
            // leaves, so the next frame's colours wait for it.
            if (survey.reduced[i] && i + 1 < frames.frameCount() && survey.reduced[i + 1] &&
                !refines(i + 1) && !settings.refineStillPixels) {
                // The next frame's own colours depend on its source alone:
                // they are chosen while this frame is mapped from a copy.
                // Read ahead, the next frame waits for a screen's room more,
                // so that no more frames are held than without.
                if (!queue.waitForRoom(2)) return;
                const CanvasPatch heldSource = copyArea(composited, area);
                const CanvasPatch heldBefore = compositor.before();
                const AreaPixels held(heldSource);
                const AreaPixels heldPrevious(heldBefore);
                const host::ParallelTasks steps(2, std::min<std::size_t>(2, settings.maxWorkers));
                steps.run([&](std::size_t step, std::size_t) {
                    if (step == 0) {
                        map(held, previous ? &heldPrevious : nullptr);
                        return;
                    }
                    composeNext();
                    const AreaPixels next(*shownByCompositor, compositor.changedArea());
                    const AreaPixels nextBefore(compositor.before());
                    ownAhead = ownPalette(next, &nextBefore, screenPixels, survey.palette,
                                          maxColors, settings);
                });
                composedAhead = true;
            } else if (survey.reduced[i]) {
                map(source, previous);
            } else {
                // The user asked for loss on frames that fit as well.
                paste(copyArea(composited, area), shown);
                lzwFriendly.apply(source, i == 0 ? nullptr : &shownBase, shown, kExactFrameError);
            }
            unlikeSource = unlikeSource.unitedWith(area);
            changes = copyArea(shown, area);
        }
        if (!queue.push(ShownScreen{std::move(changes), frameDelay})) return;
        progress.frameDone();
    }
}

void cutFrames(FrameQueue& queue, OutputFrames& output) {
    try {
        while (std::optional<ShownScreen> next = queue.pop()) output.add(std::move(*next));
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

// Keeps every frame for the filter.
class CollectedFrames final : public FrameSink {
public:
    void add(host::AnimationFrame frame) override { frames.push_back(std::move(frame)); }

    std::vector<host::AnimationFrame> frames;
};

}  // namespace

void optimizeAnimation(FrameSource& frames, host::Size screen, const OptimizerSettings& asked,
                       FrameSink& sink) {
    OptimizerSettings settings = asked;
    settings.maxColors = std::clamp(settings.maxColors, kMinFrameEntries, kMaxFrameEntries);
    FrameProgress progress(settings.monitor, frames.frameCount());
    const Survey survey =
        surveyAnimation(frames, screen, settings.maxColors, settings.paletteWeights,
                        settings.colorErrorRatio, settings.refineHeldScreens, progress);
    // Grain dithers the few colours already; dither noise on top of it
    // would only blur it further.
    if (survey.underGrain) settings.dither = false;
    OutputFrames output(settings.maxColors, survey.drawnWhole, settings.compactColorTables, sink);
    // Mapping a frame and cutting the one before it run side by side.
    FrameQueue queue(kQueuedScreens);
    std::future<void> cutting;
    try {
        cutting = std::async(std::launch::async, [&] { cutFrames(queue, output); });
    } catch (const std::system_error&) {
        // Without a second thread, every screen waits for the cutting.
        FrameQueue unbounded(frames.frameCount() + 1);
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
    output.finish();
}

host::HostAnimation optimizeAnimation(const std::vector<InputFrame>& frames, host::Size screen,
                                      std::uint16_t loopCount, const OptimizerSettings& settings) {
    HeldFrames source(frames);
    CollectedFrames collected;
    optimizeAnimation(source, screen, settings, collected);
    host::HostAnimation animation;
    animation.frames = std::move(collected.frames);
    animation.displaySize = screen;
    animation.loopCount = loopCount;
    return animation;
}

}  // namespace animation
