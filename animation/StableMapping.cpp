#include "StableMapping.hpp"

#include <algorithm>
#include <cstring>

#include "ParallelTasks.hpp"

namespace animation {

namespace {

// A pixel whose source changed keeps the colour on screen while that is at
// most this much (squared, about 3 levels a channel) further from the new
// source than the palette's nearest entry: grain and slow fades then leave
// the screen as it is where the palette would show nearly the same, while
// a pixel that the palette now fits clearly better gets its new colour, so
// no drift piles up and textures do not freeze into blotches.
constexpr int kKeptColorSlack = 26;

// The Floyd-Steinberg weights, in sixteenths, damped to half: only changed
// pixels are dithered, so half strength is enough to break up banding, and
// every bit of dither noise costs LZW runs in every frame it touches.
constexpr int kWeightAhead = 7;
constexpr int kWeightBehindBelow = 3;
constexpr int kWeightBelow = 5;
constexpr int kWeightAheadBelow = 1;
constexpr int kErrorKeptEighths = 4;
// A palette entry this close (squared, about 3 levels a channel) is taken
// as it is, and no error travels on from it.
constexpr int kCloseMatch = 27;
// Errors are kept in 1/128ths: sixteenths of eighths.
constexpr int kErrorScaleBits = 7;

constexpr std::int32_t kBandRows = 64;
constexpr std::size_t kChannels = 3;

int channel(Pixel pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

class StableRowMapper {
public:
    StableRowMapper(std::int32_t width, host::NearestColorSearch& search, bool dither)
        : width_(width),
          search_(search),
          dither_(dither),
          current_(kChannels * (std::size_t(width) + 2), 0),
          below_(kChannels * (std::size_t(width) + 2), 0) {}

    void mapRow(const Pixel* source, const Pixel* previousSource, const Pixel* previousShown,
                bool leftToRight, Pixel* shown) {
        const int step = leftToRight ? 1 : -1;
        int ahead[kChannels] = {0, 0, 0};
        for (std::int32_t done = 0; done < width_; ++done) {
            const std::int32_t x = leftToRight ? done : width_ - 1 - done;
            if (!isOpaque(source[x])) {
                shown[x] = kTransparentPixel;
                std::fill(ahead, ahead + kChannels, 0);
                continue;
            }
            const Pixel nearest = opaquePixel(search_.nearestEntry(
                channel(source[x], 16), channel(source[x], 8), channel(source[x], 0)));
            if (previousShown &&
                keepsShownColor(source[x], previousSource[x], previousShown[x], nearest)) {
                shown[x] = previousShown[x];
                std::fill(ahead, ahead + kChannels, 0);
                continue;
            }
            shown[x] = mapPixel(source[x], nearest, x, step, ahead);
        }
        current_.swap(below_);
        std::fill(below_.begin(), below_.end(), 0);
    }

    // A row left as it was passes no error on.
    void skipRow() {
        current_.swap(below_);
        std::fill(below_.begin(), below_.end(), 0);
        std::fill(current_.begin(), current_.end(), 0);
    }

private:
    // nearest: the palette's entry nearest to the pixel.
    Pixel mapPixel(Pixel pixel, Pixel nearest, std::int32_t x, int step, int* ahead) {
        if (!dither_) return nearest;
        // Where the palette already matches closely, dithering would only add
        // noise (and LZW cost) where no banding shows.
        if (squaredDistance(nearest, pixel) <= kCloseMatch) {
            std::fill(ahead, ahead + kChannels, 0);
            return nearest;
        }
        const int value[kChannels] = {channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)};
        int* carried = current_.data() + kChannels * std::size_t(x + 1);
        int wanted[kChannels];
        for (std::size_t c = 0; c < kChannels; ++c) {
            const int error = carried[c] + ahead[c];
            wanted[c] = std::clamp(
                value[c] + ((error + (1 << (kErrorScaleBits - 1))) >> kErrorScaleBits), 0, 255);
        }
        const std::uint32_t entry = search_.nearestEntry(wanted[0], wanted[1], wanted[2]);
        const int chosen[kChannels] = {channel(entry, 16), channel(entry, 8), channel(entry, 0)};
        int* below = below_.data() + kChannels * std::size_t(x + 1);
        const std::ptrdiff_t next = std::ptrdiff_t(kChannels) * step;
        for (std::size_t c = 0; c < kChannels; ++c) {
            const int error = kErrorKeptEighths * (wanted[c] - chosen[c]);
            ahead[c] = kWeightAhead * error;
            const std::ptrdiff_t here = std::ptrdiff_t(c);
            below[here - next] += kWeightBehindBelow * error;
            below[here] += kWeightBelow * error;
            below[here + next] += kWeightAheadBelow * error;
        }
        return opaquePixel(entry);
    }

    std::int32_t width_;
    host::NearestColorSearch& search_;
    bool dither_;
    std::vector<int> current_;
    std::vector<int> below_;
};

}  // namespace

bool keepsShownColor(Pixel source, Pixel previousSource, Pixel previousShown, Pixel nearest) {
    if (!isOpaque(previousShown) || !isOpaque(previousSource)) return false;
    if (source == previousSource) return true;
    return squaredDistance(source, previousShown) <=
           squaredDistance(source, nearest) + kKeptColorSlack;
}

void mapFrameStably(const AreaPixels& source, const AreaPixels* previousSource,
                    host::NearestColorSearch& search, bool dither, std::size_t maxWorkers,
                    Canvas& shown) {
    const Rect& area = source.area();
    if (area.isEmpty()) return;
    // Bands of rows from the top of the screen, so that the result does not
    // depend on the area either: rows outside it are left as they were,
    // which passes no error on.
    const std::size_t firstBand = std::size_t(area.top) / kBandRows;
    const std::size_t bandCount =
        (std::size_t(area.bottom) + kBandRows - 1) / kBandRows - firstBand;
    const host::ParallelTasks bands(bandCount, maxWorkers);
    bands.run([&](std::size_t band, std::size_t) {
        StableRowMapper mapper(area.width(), search, dither);
        const std::int32_t first = std::max(area.top, std::int32_t(firstBand + band) * kBandRows);
        const std::int32_t end =
            std::min(area.bottom, std::int32_t(firstBand + band + 1) * kBandRows);
        const std::size_t rowBytes = std::size_t(area.width()) * sizeof(Pixel);
        for (std::int32_t y = first; y < end; ++y) {
            const Pixel* before = previousSource ? previousSource->row(y) : nullptr;
            Pixel* row = shown.row(y) + area.left;
            // A row whose source stayed the same shows what it showed.
            if (before && std::memcmp(before, source.row(y), rowBytes) == 0) {
                mapper.skipRow();
                continue;
            }
            mapper.mapRow(source.row(y), before, before ? row : nullptr, y % 2 == 0, row);
        }
    });
}

}  // namespace animation
