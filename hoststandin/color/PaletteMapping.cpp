#include "PaletteMapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DitherMap.hpp"
#include "NearestColorSearch.hpp"
#include "NearestEntryMemo.hpp"
#include "ParallelTasks.hpp"
#include "RgbRowSource.hpp"

namespace host {

namespace {

// The Floyd-Steinberg weights, in sixteenths.
constexpr int kWeightAhead = 7;
constexpr int kWeightBehindBelow = 3;
constexpr int kWeightBelow = 5;
constexpr int kWeightAheadBelow = 1;
// How much of a pixel's error travels on, in 64ths, falls with the pixel's
// activity (how far it bends away from its neighbours along the row, summed
// over the channels): smooth areas, where banding shows, diffuse all of it;
// grain, texture and edges, which hide banding and where diffused error only
// adds noise, keep as little as kMinErrorKept. Real photographs (sensor
// noise, fine texture) bend by 4 to 8 levels in most places: there a
// fall of a sixteenth for every activity level gave both higher PSNR and
// lower SSIMULACRA than gentler ones.
constexpr int kMaxErrorKept = 64;
constexpr int kMinErrorKept = 24;
constexpr int kErrorKeptPerActivity = 4;
// The dither map's strength scales the share further, down to this many
// 64ths where the nearest entries change from pixel to pixel: on real
// photographs that is most of the picture, and passing less error there
// gave both higher PSNR and lower SSIMULACRA; on the generated images it
// keeps the blurred PSNR of busy areas.
constexpr int kMinMappedErrorKept = 24;
// Error under two levels, summed over the channels, is not passed on: a
// nearly right pixel in a busy area shows nothing, and its error would only
// push a neighbour to a farther entry. On textured pixels (activity at
// least kTexturedActivity) the bound grows with the distance between the
// palette's entries, to three times the root of the mean squared nearest-entry
// error (up to 4.5 levels): in a photograph's texture an error well under
// what the palette misses by everywhere is noise to the eye, and diffusing
// it only moves neighbours to other entries. Smooth areas, where a ramp's
// error must travel to show its slope, and drawings and logos, whose
// palettes fit closely, keep the two levels (a fixed wider bound cost their
// blurred PSNR).
constexpr int kMinDiffusedErrorSixteenths = 32;
constexpr int kMaxDiffusedErrorSixteenths = 72;
constexpr int kDiffusedErrorPerRootMean = 3;
// A pixel's error is limited to this many levels per channel before it is
// diffused, so that a hard edge does not spray its large error around.
constexpr int kErrorLimit = 32;
// Error that no entry nearby can work off (on a smooth ramp, the part
// across the ramp, since the entries lie along it) would circulate and
// grow up to the limit, and the colours it pushes the lookups to add
// noise. A pixel that arrives with more than this many levels of error,
// summed over the channels, passes one eighth less on.
constexpr int kDriftLevels = 24;
constexpr int kDriftCut = 8;
// A pixel whose error is large for the palette passes on 7/8 of what it
// would: a large error pushes the neighbours to far entries, which shows as
// speckles of another colour (SSIMULACRA and butteraugli see them). On a
// textured pixel (activity at least kTexturedActivity) the error is large
// when its square is above twice the mean squared error of the nearest
// entries over the image; on a smooth one, where banding shows and a
// ramp's error must travel, above four times it, so that only the errors
// that would leave lone far entries in a smooth wall or sky are cut. The
// bound follows the palette, so a sparse palette on a ramp still carries
// its large errors.
constexpr int kTexturedActivity = 2;
constexpr int kLargeErrorKept = 56;
constexpr std::int64_t kLargeErrorTimesMean = 2;
constexpr std::int64_t kSmoothLargeErrorTimesMean = 4;
constexpr std::int32_t kErrorSampleStep = 4;
// Errors are carried in 1/4096ths of a level, so the fractions of a level
// that each pixel's lookup rounds away travel on too.
constexpr int kErrorScaleBits = 12;
constexpr int kKeptShareBits = 6;
constexpr int kSixteenthBits = 4;
constexpr int kTopLevel = 255;
// A nearest entry: its colour word with its index in the top byte.
constexpr int kIndexShift = 24;
constexpr std::uint32_t kColorMask = 0xFF'FFFF;

// Bands of rows are mapped on their own, each dithered from zero error, so
// that they can be mapped at once with the same result as one after the
// other. A new start every 128 rows leaves no visible seam.
constexpr std::int32_t kBandRows = 128;

// Up to this many pixels, lookups compare every entry instead of going
// through the search's cells: a small image's few lookups a pixel cost less
// than filling the cells and listing the blocks they meet. With AVX2 that
// holds up to about 320×320 on photographs, with 128-bit vectors only up
// to about 128×128.
constexpr std::int64_t kEveryEntryPixels = 256 * 256;

// Rows one task of the nearest-entry map takes: a band's lookups in eight
// tasks, so that the workers share them evenly.
constexpr std::int32_t kNearestRowsPerTask = 16;
constexpr std::size_t kIndexCount = 256;

// Sampled rows one task of the mean error takes.
constexpr std::int32_t kErrorRowsPerTask = 32;

// The mean squared error, summed over the channels, of mapping the pixels to
// their nearest entries, in 256ths of a level squared; from every
// kErrorSampleStep-th row of the nearest-entry map. Tasks of rows sum on up
// to maxWorkers threads; whole numbers add up to the same sum in any order,
// so it does not depend on the number of threads.
std::int64_t meanNearestError(const HostBitmap& source, const std::vector<PaletteEntry>& palette,
                              const std::uint8_t* nearest, std::size_t nearestStride,
                              std::size_t maxWorkers) {
    const Size size = source.sizePixels();
    // Every index a lookup can give has a colour: with no palette, black.
    std::array<PaletteEntry, kIndexCount> colors{};
    std::copy_n(palette.begin(), std::min(palette.size(), colors.size()), colors.begin());
    const std::int32_t sampledRows = (size.height + kErrorSampleStep - 1) / kErrorSampleStep;
    const std::size_t taskCount =
        std::size_t((sampledRows + kErrorRowsPerTask - 1) / kErrorRowsPerTask);
    std::vector<std::int64_t> sums(taskCount, 0);
    const ParallelTasks tasks(taskCount, maxWorkers);
    tasks.run([&](std::size_t task, std::size_t) {
        RgbRowSource rows(source);
        const std::int32_t first = std::int32_t(task) * kErrorRowsPerTask;
        const std::int32_t end = std::min(sampledRows, first + kErrorRowsPerTask);
        std::int64_t sum = 0;
        for (std::int32_t sampled = first; sampled < end; ++sampled) {
            const std::int32_t y = sampled * kErrorSampleStep;
            const std::uint8_t* rgb = rows.row(y);
            const std::uint8_t* indices = nearest + std::size_t(y) * nearestStride;
            for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
                const PaletteEntry& entry = colors[indices[x]];
                const int red = rgb[0] - int(entry.red), green = rgb[1] - int(entry.green),
                          blue = rgb[2] - int(entry.blue);
                sum += red * red + green * green + blue * blue;
            }
        }
        sums[task] = sum;
    });
    std::int64_t sum = 0;
    for (const std::int64_t part : sums) sum += part;
    const std::int64_t count = std::int64_t(sampledRows) * size.width;
    constexpr int kSquaredSixteenths = 2 * kSixteenthBits;
    return count > 0 ? (sum << kSquaredSixteenths) / count : 0;
}

// The bound under which an error is not passed on, in sixteenths of a
// level, for a mean squared nearest-entry error in 256ths of a level
// squared (whose root is in sixteenths).
int unnoticedError(std::int64_t meanError) {
    const auto root = std::int64_t(std::sqrt(double(meanError)));
    return int(std::clamp(kDiffusedErrorPerRootMean * root,
                          std::int64_t(kMinDiffusedErrorSixteenths),
                          std::int64_t(kMaxDiffusedErrorSixteenths)));
}

// Lists the search's blocks that the image's colours fall in. A photograph
// meets a part of the blocks only, and listing one costs as much as hundreds
// of lookups. Bands of rows mark the blocks on up to maxWorkers threads,
// each in flags of its own. A dithered lookup that the error carried on
// moves into a block not listed compares every entry, with the same
// result: fewer lookups than a block's listing costs do.
void listBlocksMet(const HostBitmap& source, NearestColorSearch& search, std::size_t maxWorkers) {
    const Size size = source.sizePixels();
    const std::size_t bandCount = (std::size_t(size.height) + kBandRows - 1) / kBandRows;
    const ParallelTasks bands(bandCount, maxWorkers);
    std::vector<std::vector<std::uint8_t>> met(
        bands.workerCount(), std::vector<std::uint8_t>(NearestColorSearch::kBlockCount, 0));
    bands.run([&](std::size_t band, std::size_t worker) {
        RgbRowSource rows(source);
        std::uint8_t* const blocks = met[worker].data();
        const std::int32_t first = std::int32_t(band * kBandRows);
        const std::int32_t end = std::min(size.height, std::int32_t(first + kBandRows));
        for (std::int32_t y = first; y < end; ++y) {
            const std::uint8_t* rgb = rows.row(y);
            for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
                blocks[NearestColorSearch::blockOf(rgb[0], rgb[1], rgb[2])] = 1;
            }
        }
    });
    for (std::size_t block = 0; block < NearestColorSearch::kBlockCount; ++block) {
        if (std::any_of(met.begin(), met.end(), [block](const std::vector<std::uint8_t>& flags) {
                return flags[block] != 0;
            })) {
            search.markNeededBlock(block);
        }
    }
    search.listNeededCells(maxWorkers);
}

// Maps every pixel to its nearest entry, tasks of rows on up to maxWorkers
// threads (with a search that lookups do not change). Where the search
// compares every entry, each worker remembers the colours it looked up.
void mapNearest(const HostBitmap& source, NearestColorSearch& search, bool remembered,
                std::uint8_t* targetPixels, std::size_t targetStride, std::size_t maxWorkers) {
    const Size size = source.sizePixels();
    const ParallelTasks tasks(
        (std::size_t(size.height) + kNearestRowsPerTask - 1) / kNearestRowsPerTask, maxWorkers);
    const std::size_t lookupsPerWorker =
        std::size_t(size.width) * std::size_t(size.height) / tasks.workerCount();
    std::vector<NearestEntryMemo> memos;
    if (remembered) {
        memos.reserve(tasks.workerCount());
        for (std::size_t worker = 0; worker < tasks.workerCount(); ++worker) {
            memos.emplace_back(search, lookupsPerWorker);
        }
    }
    tasks.run([&](std::size_t task, std::size_t worker) {
        RgbRowSource rows(source);
        const std::int32_t first = std::int32_t(task) * kNearestRowsPerTask;
        const std::int32_t end = std::min(size.height, first + kNearestRowsPerTask);
        for (std::int32_t y = first; y < end; ++y) {
            const std::uint8_t* rgb = rows.row(y);
            std::uint8_t* indices = targetPixels + std::size_t(y) * targetStride;
            if (remembered) {
                NearestEntryMemo& memo = memos[worker];
                for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
                    indices[x] = memo.nearest(rgb[0], rgb[1], rgb[2]);
                }
            } else {
                for (std::int32_t x = 0; x < size.width; ++x, rgb += 3) {
                    indices[x] = search.nearest(rgb[0], rgb[1], rgb[2]);
                }
            }
        }
    });
}

// Error terms live in two rows with one spare pixel on either side, which
// takes the error that leaves the row. Along a row the error carried ahead
// and the three terms bound for the row below stay in registers; each term
// of the row below is stored once, when complete.
class FloydSteinbergDitherer {
public:
    // Errors whose square, in 256ths of a level squared, is above largeError
    // on a textured pixel or smoothLargeError on a smooth one count as large;
    // a textured pixel's error whose channels sum to less than
    // minTexturedError sixteenths of a level is not passed on.
    FloydSteinbergDitherer(std::int32_t width, NearestColorSearch& search, std::int64_t largeError,
                           std::int64_t smoothLargeError, int minTexturedError)
        : largeError_(largeError),
          smoothLargeError_(smoothLargeError),
          minTexturedError_(minTexturedError << (kErrorScaleBits - kSixteenthBits)),
          width_(width),
          search_(search),
          current_(3 * (std::size_t(width) + 2), 0),
          below_(3 * (std::size_t(width) + 2), 0) {}

    // The indices hold the row's nearest entries on the way in.
    void mapRow(const std::uint8_t* rgb, const std::uint8_t* strengths, bool leftToRight,
                std::uint8_t* indices) {
        if (leftToRight) {
            mapRowInDirection<1>(rgb, strengths, indices, 0);
        } else {
            mapRowInDirection<-1>(rgb, strengths, indices, width_ - 1);
        }
        current_.swap(below_);
    }

private:
    struct Terms {
        int red = 0;
        int green = 0;
        int blue = 0;
    };

    template <int kStep>
    void mapRowInDirection(const std::uint8_t* rgb, const std::uint8_t* strengths,
                           std::uint8_t* indices, std::int32_t first) {
        const int* carried = current_.data() + 3 * (std::ptrdiff_t(first) + 1);
        int* below = below_.data() + 3 * (std::ptrdiff_t(first) + 1);
        rgb += 3 * std::ptrdiff_t(first);
        indices += first;
        strengths += first;
        Terms ahead;
        // The terms bound for the pixel below and behind, below, and below and
        // ahead of the current one.
        Terms belowBehind, belowHere, belowAhead;
        for (std::int32_t done = 0; done < width_; ++done) {
            // The first and last pixels of a row count as neither flat nor busy.
            const bool inside = done > 0 && done < width_ - 1;
            const std::uint8_t* previous = inside ? rgb - 3 * kStep : rgb;
            const std::uint8_t* next = inside ? rgb + 3 * kStep : rgb;
            const Terms error = inside && inFlatRun(previous, rgb, next)
                                    ? mapFlatPixel(rgb, carried, ahead, *strengths, *indices)
                                    : mapPixel(rgb, carried, ahead, activity(previous, rgb, next),
                                               *strengths, *indices);
            ahead = weighted(error, kWeightAhead);
            belowBehind = plus(belowHere, weighted(error, kWeightBehindBelow));
            belowHere = plus(belowAhead, weighted(error, kWeightBelow));
            belowAhead = weighted(error, kWeightAheadBelow);
            store(belowBehind, below - 3 * kStep);
            rgb += 3 * kStep;
            indices += kStep;
            strengths += kStep;
            carried += 3 * kStep;
            below += 3 * kStep;
        }
        store(belowHere, below - 3 * kStep);
    }

    // A pixel of a flat run (its colour beside it) whose colour is in
    // the palette takes that entry and passes no error on: flat fills, text
    // and their edges stay free of dither noise, and error arriving from
    // elsewhere ends there. The index it is to take holds its nearest
    // entry until then.
    Terms mapFlatPixel(const std::uint8_t* rgb, const int* carried, const Terms& ahead,
                       int strength, std::uint8_t& index) {
        const std::uint32_t own = search_.entryWord(index);
        if ((own & kColorMask) == makeColor(rgb[0], rgb[1], rgb[2])) {
            index = static_cast<std::uint8_t>(own >> kIndexShift);
            return {};
        }
        return mapPixel(rgb, carried, ahead, 0, strength, index);
    }

    Terms mapPixel(const std::uint8_t* rgb, const int* carried, const Terms& ahead,
                   int pixelActivity, int strength, std::uint8_t& index) {
        const Terms incoming{carried[0] + ahead.red, carried[1] + ahead.green,
                             carried[2] + ahead.blue};
        const int red = valueWithError(rgb[0], incoming.red);
        const int green = valueWithError(rgb[1], incoming.green);
        const int blue = valueWithError(rgb[2], incoming.blue);
        // With less error arriving than rounds away, the colour wanted is the
        // pixel's own, whose nearest entry the index holds.
        const int wantedRed = nearestLevel(red), wantedGreen = nearestLevel(green),
                  wantedBlue = nearestLevel(blue);
        const bool own = wantedRed == rgb[0] && wantedGreen == rgb[1] && wantedBlue == rgb[2];
        const std::uint32_t chosen = own ? search_.entryWord(index)
                                         : search_.nearestEntry(wantedRed, wantedGreen, wantedBlue);
        index = static_cast<std::uint8_t>(chosen >> kIndexShift);
        const int drift = isDrifting(incoming) ? kDriftCut : 0;
        const int activityKept =
            std::max(kMinErrorKept, kMaxErrorKept - drift - pixelActivity * kErrorKeptPerActivity);
        const int kept = std::max(kMinMappedErrorKept, (activityKept * strength) >> kKeptShareBits);
        const Terms error{red - (int(redOf(chosen)) << kErrorScaleBits),
                          green - (int(greenOf(chosen)) << kErrorScaleBits),
                          blue - (int(blueOf(chosen)) << kErrorScaleBits)};
        const bool textured = pixelActivity >= kTexturedActivity;
        if (isUnnoticed(error, textured ? minTexturedError_ : kMinError)) return {};
        const int share = isLarge(error, textured ? largeError_ : smoothLargeError_)
                              ? (kept * kLargeErrorKept) >> kKeptShareBits
                              : kept;
        return {keptShare(error.red, share), keptShare(error.green, share),
                keptShare(error.blue, share)};
    }

    static bool isLarge(const Terms& error, std::int64_t largeError) {
        constexpr int kToSixteenths = kErrorScaleBits - kSixteenthBits;
        const std::int64_t red = error.red >> kToSixteenths, green = error.green >> kToSixteenths,
                           blue = error.blue >> kToSixteenths;
        return red * red + green * green + blue * blue > largeError;
    }
    static bool isDrifting(const Terms& incoming) {
        constexpr int kDrift = kDriftLevels << kErrorScaleBits;
        return std::abs(incoming.red) + std::abs(incoming.green) + std::abs(incoming.blue) > kDrift;
    }
    static bool isUnnoticed(const Terms& error, int minError) {
        return std::abs(error.red) + std::abs(error.green) + std::abs(error.blue) < minError;
    }
    static bool sameColor(const std::uint8_t* a, const std::uint8_t* b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    static bool inFlatRun(const std::uint8_t* previous, const std::uint8_t* rgb,
                          const std::uint8_t* next) {
        return sameColor(previous, rgb) || sameColor(rgb, next);
    }
    static int activity(const std::uint8_t* previous, const std::uint8_t* rgb,
                        const std::uint8_t* next) {
        int sum = 0;
        for (int c = 0; c < 3; ++c) sum += std::abs(2 * rgb[c] - previous[c] - next[c]);
        return sum;
    }
    // The wanted value, in fractions of a level, kept inside the gamut.
    static int valueWithError(int value, int carried) {
        return std::clamp((value << kErrorScaleBits) + carried, 0, kTopLevel << kErrorScaleBits);
    }
    static int nearestLevel(int scaled) {
        return (scaled + (1 << (kErrorScaleBits - 1))) >> kErrorScaleBits;
    }
    // The limited error times the 64ths kept.
    static int keptShare(int error, int kept) {
        constexpr int kLimit = kErrorLimit << kErrorScaleBits;
        return (std::clamp(error, -kLimit, kLimit) * kept) >> kKeptShareBits;
    }
    static Terms weighted(const Terms& error, int weight) {
        return {(weight * error.red) >> kSixteenthBits, (weight * error.green) >> kSixteenthBits,
                (weight * error.blue) >> kSixteenthBits};
    }
    static Terms plus(const Terms& a, const Terms& b) {
        return {a.red + b.red, a.green + b.green, a.blue + b.blue};
    }
    static void store(const Terms& terms, int* at) {
        at[0] = terms.red;
        at[1] = terms.green;
        at[2] = terms.blue;
    }

    static constexpr int kMinError = kMinDiffusedErrorSixteenths
                                     << (kErrorScaleBits - kSixteenthBits);
    std::int64_t largeError_;
    std::int64_t smoothLargeError_;
    int minTexturedError_;
    std::int32_t width_;
    NearestColorSearch& search_;
    std::vector<int> current_;
    std::vector<int> below_;
};

}  // namespace

void mapToPalette(const HostBitmap& source, const std::vector<PaletteEntry>& palette,
                  std::size_t firstIndex, bool dither, HostBitmap& target, std::size_t maxWorkers) {
    const Size size = target.sizePixels();
    // Rows are written through one pointer taken here, so that no worker
    // touches the bitmap's sharing state.
    std::uint8_t* const targetPixels = target.mutableRow(0);
    const std::size_t targetStride = target.stride();
    const std::size_t bandCount = (std::size_t(size.height) + kBandRows - 1) / kBandRows;
    const ParallelTasks bands(bandCount, maxWorkers);
    // One search serves all workers; listed beforehand for the colours they
    // will meet, it is only read while they work.
    const bool small = std::int64_t(size.width) * size.height <= kEveryEntryPixels;
    NearestColorSearch search(
        palette, firstIndex,
        small ? NearestColorSearch::Lookup::everyEntry : NearestColorSearch::Lookup::throughCells);
    const bool listed = bands.workerCount() > 1;
    if (listed) listBlocksMet(source, search, maxWorkers);
    // Unlisted, the search lists blocks as lookups meet them: one thread.
    const std::size_t lookupWorkers = listed ? maxWorkers : 1;
    mapNearest(source, search, small, targetPixels, targetStride, lookupWorkers);
    if (!dither) return;

    // The nearest entries are what the dither map reads and the mean error
    // is taken from. Each band overwrites its own rows as it dithers them,
    // so the rows its neighbours read beside their first and last rows are
    // kept aside first.
    const auto width = std::size_t(size.width);
    std::vector<std::uint8_t> seams(2 * bandCount * width);
    for (std::size_t band = 0; band < bandCount; ++band) {
        const auto first = std::int32_t(band * kBandRows);
        const std::int32_t end = std::min(size.height, std::int32_t(first + kBandRows));
        if (first > 0) {
            std::copy_n(targetPixels + std::size_t(first - 1) * targetStride, width,
                        seams.begin() + std::ptrdiff_t(2 * band * width));
        }
        if (end < size.height) {
            std::copy_n(targetPixels + std::size_t(end) * targetStride, width,
                        seams.begin() + std::ptrdiff_t((2 * band + 1) * width));
        }
    }
    const std::int64_t meanError =
        meanNearestError(source, palette, targetPixels, targetStride, maxWorkers);
    const std::int64_t largeError = kLargeErrorTimesMean * meanError;
    const std::int64_t smoothLargeError = kSmoothLargeErrorTimesMean * meanError;
    const int minTexturedError = unnoticedError(meanError);
    bands.run([&](std::size_t band, std::size_t) {
        RgbRowSource rows(source);
        const auto first = std::int32_t(band * kBandRows);
        const std::int32_t end = std::min(size.height, std::int32_t(first + kBandRows));
        FloydSteinbergDitherer ditherer(size.width, search, largeError, smoothLargeError,
                                        minTexturedError);
        DitherMap strengths(size, [&, band, first, end](std::int32_t y) -> const std::uint8_t* {
            if (y < first) return seams.data() + 2 * band * width;
            if (y >= end) return seams.data() + (2 * band + 1) * width;
            return targetPixels + std::size_t(y) * targetStride;
        });
        for (std::int32_t y = first; y < end; ++y) {
            ditherer.mapRow(rows.row(y), strengths.row(y), y % 2 == 0,
                            targetPixels + std::size_t(y) * targetStride);
        }
    });
}

}  // namespace host
