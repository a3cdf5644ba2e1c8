#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "HostBitmap.hpp"
#include "NearestColorSearch.hpp"
#include "NearestEntryMemo.hpp"
#include "NearestPaletteIndex.hpp"
#include "PhotoLikeImage.hpp"

namespace host {
namespace {

// The answer of an exhaustive search over the entries from firstIndex on,
// each channel's squared difference counted by the weights.
std::uint8_t exhaustiveNearest(const std::vector<PaletteEntry>& palette, std::size_t firstIndex,
                               ColorWord color, const DistanceWeights& weights) {
    if (firstIndex >= palette.size()) return 0;
    const std::vector<PaletteEntry> selectable(palette.begin() + firstIndex, palette.end());
    if (weights.red == 1 && weights.green == 1 && weights.blue == 1) {
        return static_cast<std::uint8_t>(firstIndex + nearestPaletteIndex(selectable, color));
    }
    std::size_t best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < selectable.size(); ++i) {
        const long dr = long(selectable[i].red) - redOf(color);
        const long dg = long(selectable[i].green) - greenOf(color);
        const long db = long(selectable[i].blue) - blueOf(color);
        const long distance =
            weights.red * dr * dr + weights.green * dg * dg + weights.blue * db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(firstIndex + best);
}

std::vector<PaletteEntry> scattered(std::size_t count, std::uint32_t seed) {
    std::vector<PaletteEntry> palette;
    for (std::uint32_t i = 0; palette.size() < count; ++i) {
        const std::uint32_t bits = testing::mixBits(seed * 0x9E37'79B9u + i);
        palette.push_back({std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16)});
    }
    return palette;
}

// Many entries packed into a small box: cells there have more candidates
// than fit in the cell.
std::vector<PaletteEntry> clustered(PaletteEntry reserved) {
    std::vector<PaletteEntry> palette{reserved};
    for (std::uint32_t i = 0; palette.size() < 256; ++i) {
        const std::uint32_t bits = testing::mixBits(i + 17);
        palette.push_back({std::uint8_t(100 + bits % 13), std::uint8_t(100 + (bits >> 8) % 13),
                           std::uint8_t(100 + (bits >> 16) % 13)});
    }
    return palette;
}

std::vector<PaletteEntry> greys() {
    std::vector<PaletteEntry> palette;
    for (int level = 0; level < 256; ++level) {
        palette.push_back({std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)});
    }
    return palette;
}

// Repeated colours and entries at equal distances from cell borders, where
// only the lower index may win.
std::vector<PaletteEntry> ties() {
    return {{10, 10, 10},    {12, 10, 10},    {10, 10, 10},    {8, 10, 10},    {10, 14, 10},
            {10, 10, 6},     {200, 0, 0},     {0, 200, 0},     {0, 0, 200},    {200, 0, 0},
            {127, 127, 127}, {129, 127, 127}, {128, 128, 128}, {128, 128, 128}};
}

struct Case {
    const char* name;
    std::vector<PaletteEntry> palette;
    std::size_t firstIndex;
    DistanceWeights weights{};
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class NearestColorSearchTest : public ::testing::TestWithParam<Case> {};

void expectAgreesWithExhaustiveSearch(NearestColorSearch& search, const Case& c) {
    // Steps of 5 reach every position within the 4-wide cells.
    for (int red = 0; red < 256; red += 5) {
        for (int green = 0; green < 256; green += 5) {
            for (int blue = 0; blue < 256; blue += 5) {
                const ColorWord color = makeColor(red, green, blue);
                ASSERT_EQ(search.nearest(red, green, blue),
                          exhaustiveNearest(c.palette, c.firstIndex, color, c.weights))
                    << std::hex << color;
            }
        }
    }
}

TEST_P(NearestColorSearchTest, AgreesWithExhaustiveSearch) {
    const Case& c = GetParam();
    NearestColorSearch search(c.palette, c.firstIndex, NearestColorSearch::Lookup::throughCells,
                              c.weights);
    expectAgreesWithExhaustiveSearch(search, c);
}

// Listed for a few greys only, the search answers the rest by comparing
// every entry, and must answer the same.
TEST_P(NearestColorSearchTest, AgreesWithExhaustiveSearchListedForSomeColors) {
    const Case& c = GetParam();
    NearestColorSearch search(c.palette, c.firstIndex, NearestColorSearch::Lookup::throughCells,
                              c.weights);
    for (int level = 0; level < 128; level += 16) search.markNeeded(level, level, level);
    search.markNeeded(128, 128, 128);
    search.listNeededCells(4);
    expectAgreesWithExhaustiveSearch(search, c);
}

// Comparing every entry, without cells, gives the same answers, ties
// included; marking and listing blocks changes nothing then.
TEST_P(NearestColorSearchTest, AgreesWithExhaustiveSearchComparingEveryEntry) {
    const Case& c = GetParam();
    NearestColorSearch search(c.palette, c.firstIndex, NearestColorSearch::Lookup::everyEntry,
                              c.weights);
    search.markNeeded(128, 128, 128);
    search.listNeededCells(4);
    search.listEveryCell(4);
    expectAgreesWithExhaustiveSearch(search, c);
}

// A memo in front of the search answers as the search does, for colours met
// the first time, met again, and met again after another colour took their
// slot (the smallest memo has far fewer slots than the colours asked for).
TEST_P(NearestColorSearchTest, AgreesWithExhaustiveSearchThroughAMemo) {
    const Case& c = GetParam();
    NearestColorSearch search(c.palette, c.firstIndex, NearestColorSearch::Lookup::everyEntry,
                              c.weights);
    NearestEntryMemo memo(search, 1);
    const auto expectNearest = [&](int red, int green, int blue) {
        const ColorWord color = makeColor(red, green, blue);
        ASSERT_EQ(memo.nearest(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)),
                  exhaustiveNearest(c.palette, c.firstIndex, color, c.weights))
            << std::hex << color;
    };
    for (int red = 0; red < 256; red += 5) {
        for (int green = 0; green < 256; green += 5) {
            for (int blue = 0; blue < 256; blue += 5) {
                expectNearest(red, green, blue);
                expectNearest(red, green, blue);
                expectNearest(255 - red, green, blue);
            }
        }
    }
}

const PaletteEntry kReserved{redOf(kReservedTransparentColor), greenOf(kReservedTransparentColor),
                             blueOf(kReservedTransparentColor)};

INSTANTIATE_TEST_SUITE_P(
    Palettes, NearestColorSearchTest,
    ::testing::Values(Case{"Scattered", scattered(256, 1), 0},
                      Case{"ScatteredAfterReservedEntry", scattered(256, 2), 1},
                      Case{"ClusteredAfterReservedEntry", clustered(kReserved), 1},
                      Case{"Greys", greys(), 0}, Case{"Ties", ties(), 0},
                      Case{"TiesAfterTwoEntries", ties(), 2},
                      Case{"TwoEntries", scattered(2, 3), 0}, Case{"OneEntry", scattered(1, 4), 0},
                      Case{"NothingSelectable", scattered(3, 5), 3},
                      // Green counting most, as brightness-first mappings weigh it.
                      Case{"ScatteredWeighed", scattered(256, 6), 0, {3, 10, 2}},
                      Case{"ClusteredWeighed", clustered(kReserved), 1, {3, 10, 2}},
                      Case{"TiesWeighed", ties(), 0, {2, 1, 5}},
                      Case{"GreysWeighedMost",
                           greys(),
                           0,
                           {kMaxDistanceWeight, kMaxDistanceWeight, kMaxDistanceWeight}},
                      Case{"TwoEntriesWeighedMost",
                           {{0, 0, 0}, {255, 255, 255}},
                           0,
                           {kMaxDistanceWeight, 1, kMaxDistanceWeight}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
