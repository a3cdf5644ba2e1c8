/*
 * Turns rows of RGB pixels into palette indices, either by plain nearest-colour lookup or with
 * damped Floyd-Steinberg error diffusion. When dithering, each pixel adds the error carried to it,
 * looks up the result and spreads the new error to neighbours not yet mapped. Two row buffers
 * carry these errors and swap roles after each row, so rows must be mapped once each, from top to
 * bottom.
 */
#include "hostlib/PaletteMapping.hpp"

#include <algorithm>
#include <cstdint>

namespace host {

namespace {

// The Floyd-Steinberg weights, in sixteenths.
constexpr int kWeightAhead = 7;
constexpr int kWeightBehindBelow = 3;
constexpr int kWeightBelow = 5;
constexpr int kWeightAheadBelow = 1;
// Only seven eighths of each error travel on. Full-strength diffusion keeps
// re-exciting noise in smooth areas and costs about 3 dB of PSNR on
// photographs; damped, it still breaks up banding.
constexpr int kErrorKeptEighths = 7;
// Error terms are kept in 1/128ths: sixteenths of eighths.
constexpr int kErrorScaleBits = 7;

void mapRowNearest(const std::uint8_t* rgb, std::int32_t width, NearestColorSearch& search,
                   std::uint8_t* indices) {
    for (std::int32_t x = 0; x < width; ++x, rgb += 3) {
        indices[x] = search.nearest(rgb[0], rgb[1], rgb[2]);
    }
}

class FloydSteinbergDitherer {
public:
    FloydSteinbergDitherer(std::int32_t width, const std::vector<PaletteEntry>& palette,
                           NearestColorSearch& search)
        : width_(width),
          palette_(palette),
          search_(search),
          // One spare pixel on either side takes the error that leaves the row.
          current_(3 * (std::size_t(width) + 2), 0),
          below_(3 * (std::size_t(width) + 2), 0) {}

    void mapRow(const std::uint8_t* rgb, bool leftToRight, std::uint8_t* indices) {
        // After the last swap this buffer holds the finished row's used errors, which must not
        // leak into the next row.
        std::fill(below_.begin(), below_.end(), 0);
        const std::ptrdiff_t step = leftToRight ? 1 : -1;
        std::int32_t x = leftToRight ? 0 : width_ - 1;
        for (std::int32_t done = 0; done < width_; ++done, x += std::int32_t(step)) {
            // The buffer offset is one pixel further than x because of the spare pixel at the
            // left. The signed step makes "ahead" follow the direction of travel.
            indices[x] = mapPixel(rgb + 3 * std::size_t(x), 3 * (std::size_t(x) + 1), 3 * step);
        }
        current_.swap(below_);
    }

private:
    std::uint8_t mapPixel(const std::uint8_t* rgb, std::size_t at, std::ptrdiff_t ahead) {
        int value[3];
        for (int c = 0; c < 3; ++c) {
            // Adding half a unit before the shift rounds to nearest: a carried 392 gives (392 +
            // 64) >> 7 = 3, and -392 gives -3.
            const int carried =
                (current_[at + c] + (1 << (kErrorScaleBits - 1))) >> kErrorScaleBits;
            // The error below is taken from this clamped value, so any excess beyond 0 to 255 is
            // dropped instead of building up along the row.
            value[c] = std::clamp(rgb[c] + carried, 0, 255);
        }
        const std::uint8_t index = search_.nearest(value[0], value[1], value[2]);
        // The index must refer to this same palette, so search has to be built from it, and it
        // needs at least one entry.
        const PaletteEntry chosen = palette_[index];
        const int error[3] = {kErrorKeptEighths * (value[0] - chosen.red),
                              kErrorKeptEighths * (value[1] - chosen.green),
                              kErrorKeptEighths * (value[2] - chosen.blue)};
        for (int c = 0; c < 3; ++c) {
            // A value of 100 mapped to 92 gives an error of 7 * 8 = 56, so the pixel ahead
            // receives 7 * 56 = 392, about 3 levels.
            current_[at + ahead + c] += kWeightAhead * error[c];
            below_[at - ahead + c] += kWeightBehindBelow * error[c];
            below_[at + c] += kWeightBelow * error[c];
            below_[at + ahead + c] += kWeightAheadBelow * error[c];
        }
        return index;
    }

    std::int32_t width_;
    const std::vector<PaletteEntry>& palette_;
    NearestColorSearch& search_;
    std::vector<int> current_;
    std::vector<int> below_;
};

}  // namespace

void mapToPalette(RgbRowSource& source, const std::vector<PaletteEntry>& palette,
                  NearestColorSearch& search, bool dither, HostBitmap& target) {
    const Size size = target.sizePixels();
    if (!dither) {
        for (std::int32_t y = 0; y < size.height; ++y) {
            mapRowNearest(source.row(y), size.width, search, target.mutableRow(y));
        }
        return;
    }
    FloydSteinbergDitherer ditherer(size.width, palette, search);
    for (std::int32_t y = 0; y < size.height; ++y) {
        // Even rows run left to right and odd rows right to left, so the diffused error does not
        // drift to one side.
        ditherer.mapRow(source.row(y), y % 2 == 0, target.mutableRow(y));
    }
}

}  // namespace host
