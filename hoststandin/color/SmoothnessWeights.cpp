#include "SmoothnessWeights.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ExactColorCounts.hpp"
#include "ParallelTasks.hpp"
#include "RgbRowSource.hpp"

namespace host {

namespace {

// A pixel's count: kTextureCount plus up to kSmoothCount more, falling with
// the fourth power of its bend: (1 - bend / kFullBend)^4. A bend of
// kFullBend levels (a second difference, the largest over the channels) or
// more counts as texture throughout; real photographs' sensor noise bends
// by a few levels and keeps most of the count.
constexpr double kTextureCount = 5;
constexpr double kSmoothCount = 11;
constexpr double kFullBend = 85;
// Counted pixels one task works out the counts of, in whole rows: a small
// image's counts take less time than waking a helper, and are worked out on
// the calling thread alone.
constexpr std::size_t kCountedPixelsPerTask = 16384;

// How far the pixel bends from its neighbours, in levels: the larger of its
// second differences along the row and down the column, less half their
// difference (an edge bends one way only), but at least the smaller one.
int bendAt(const std::uint8_t* above, const std::uint8_t* here, const std::uint8_t* below,
           std::int32_t x, std::int32_t width) {
    const auto at = 3 * std::size_t(x), left = 3 * std::size_t(std::max(0, x - 1)),
               right = 3 * std::size_t(std::min(width - 1, x + 1));
    const auto alongIn = [&](std::size_t c) {
        return std::abs(here[left + c] + here[right + c] - 2 * here[at + c]);
    };
    const auto downIn = [&](std::size_t c) {
        return std::abs(above[at + c] + below[at + c] - 2 * here[at + c]);
    };
    const int along = std::max({alongIn(0), alongIn(1), alongIn(2)});
    const int down = std::max({downIn(0), downIn(1), downIn(2)});
    // In halves of a level.
    return std::max(2 * std::max(along, down) - std::abs(along - down), 2 * std::min(along, down));
}

std::uint32_t countOf(int halfLevels) {
    const double smooth = std::max(0.0, 1 - halfLevels / (2 * kFullBend));
    const double squared = smooth * smooth;
    return std::uint32_t(std::lround(kTextureCount + kSmoothCount * squared * squared));
}

// The counts of every bend up to kFullBend, in halves of a level, worked out
// once: a bend of more counts as one of kFullBend.
constexpr int kFullBendHalves = int(2 * kFullBend);
using CountTable = std::array<std::uint8_t, kFullBendHalves + 1>;

const CountTable& countTable() {
    static const CountTable table = [] {
        CountTable counts{};
        for (int halves = 0; halves <= kFullBendHalves; ++halves)
            counts[std::size_t(halves)] = std::uint8_t(countOf(halves));
        return counts;
    }();
    return table;
}

}  // namespace

std::optional<std::vector<WeightedColor>> smoothnessWeightedColors(
    const HostBitmap& source, std::int32_t rowStep, const std::atomic<bool>* abandoned) {
    const auto isAbandoned = [abandoned] { return abandoned != nullptr && *abandoned; };
    const Size size = source.sizePixels();
    const auto width = std::size_t(size.width);
    const std::size_t rowBytes = 3 * width;
    const std::int32_t countedRows = (size.height + rowStep - 1) / rowStep;
    // Each pixel's count depends on its neighbours only, so tasks of rows
    // work them out side by side; the table then takes the pixels in the
    // order of the rows, which keeps its order of colours, and so the
    // palette, the same for any number of threads.
    std::vector<std::uint8_t> pixelCounts(std::size_t(countedRows) * width);
    const CountTable& countsByBend = countTable();
    const auto rowsPerTask = std::int32_t((kCountedPixelsPerTask + width - 1) / width);
    const ParallelTasks tasks(std::size_t((countedRows + rowsPerTask - 1) / rowsPerTask),
                              kConversionWorkers);
    tasks.run([&](std::size_t task, std::size_t) {
        RgbRowSource rows(source);
        // The rows beside a counted row are copied, since a row of the
        // source stays valid only until the next is read.
        std::vector<std::uint8_t> above(rowBytes), here(rowBytes), below(rowBytes);
        const auto read = [&](std::int32_t y, std::vector<std::uint8_t>& into) {
            std::memcpy(into.data(), rows.row(std::clamp(y, 0, size.height - 1)), rowBytes);
        };
        const std::int32_t first = std::int32_t(task) * rowsPerTask;
        const std::int32_t end = std::min(countedRows, first + rowsPerTask);
        for (std::int32_t counted = first; counted < end && !isAbandoned(); ++counted) {
            const std::int32_t y = counted * rowStep;
            read(y - 1, above);
            read(y, here);
            read(y + 1, below);
            std::uint8_t* const countsOfRow = pixelCounts.data() + std::size_t(counted) * width;
            for (std::int32_t x = 0; x < size.width; ++x) {
                const int bend = bendAt(above.data(), here.data(), below.data(), x, size.width);
                countsOfRow[x] = countsByBend[std::size_t(std::min(bend, kFullBendHalves))];
            }
        }
    });
    ExactColorCounts counts;
    RgbRowSource rows(source);
    for (std::int32_t counted = 0; counted < countedRows; ++counted) {
        if (isAbandoned()) return std::nullopt;
        const std::uint8_t* rgb = rows.row(counted * rowStep);
        const std::uint8_t* const countsOfRow = pixelCounts.data() + std::size_t(counted) * width;
        for (std::size_t x = 0; x < width; ++x, rgb += 3) {
            if (!counts.add(makeColor(rgb[0], rgb[1], rgb[2]), countsOfRow[x])) return std::nullopt;
        }
    }
    return counts.weightedColors();
}

}  // namespace host
