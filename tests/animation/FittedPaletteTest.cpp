// Colours fitted to an error target: without a ratio the whole budget; with
// one, as few colours (halving, down to a quarter of the budget) as leave
// that many times the full palette's error, and the fewest where any error
// is allowed; below that, an eighth where the source's grain hides its
// error.
#include <gtest/gtest.h>

#include <limits>

#include "AnimationPalette.hpp"

namespace {

constexpr std::size_t kBudget = 255;
constexpr std::size_t kFewest = kBudget / 4;

// Cells spread evenly over colour space, as grain spreads a frame's colours.
std::vector<host::WeightedColor> spreadCells() {
    std::vector<host::WeightedColor> cells;
    for (int r = 0; r < 256; r += 16) {
        for (int g = 0; g < 256; g += 16) {
            for (int b = 0; b < 256; b += 16) cells.push_back({float(r), float(g), float(b), 1});
        }
    }
    return cells;
}

TEST(FittedPalette, TakesTheFewestColoursWithinTheErrorRatio) {
    const std::vector<host::WeightedColor> cells = spreadCells();
    const std::vector<host::PaletteEntry> full = animation::choosePalette(cells, kBudget);
    const double fullError = animation::paletteError(cells, full);
    ASSERT_GT(fullError, 0);
    struct Case {
        double ratio;
        std::size_t least;
        std::size_t most;
    };
    for (const Case& c : {Case{0, full.size(), full.size()}, Case{1, full.size(), full.size()},
                          Case{4, kFewest, kBudget / 2},
                          Case{std::numeric_limits<double>::max(), kFewest, kFewest}}) {
        const animation::FittedPalette chosen =
            animation::choosePaletteWithin(cells, kBudget, c.ratio);
        const std::vector<host::PaletteEntry>& fitted = chosen.palette;
        EXPECT_EQ(fitted.size(), chosen.colors) << c.ratio;
        EXPECT_GE(fitted.size(), c.least) << c.ratio;
        EXPECT_LE(fitted.size(), c.most) << c.ratio;
        if (c.ratio > 1) {
            EXPECT_LE(animation::paletteError(cells, fitted), c.ratio * fullError) << c.ratio;
        }
        // One halving more would have gone past the target.
        if (chosen.colors > kFewest && c.ratio > 1) {
            const std::vector<host::PaletteEntry> fewer =
                animation::choosePalette(cells, chosen.colors / 2);
            EXPECT_GT(animation::paletteError(cells, fewer), c.ratio * fullError) << c.ratio;
        }
    }
}

// Down to the quarter, grain at least twice an eighth's error lets the
// colours fall to that eighth, and never further; weaker grain, or a
// ratio that stops above the quarter, leaves them as they were.
TEST(FittedPalette, GoesDownToAnEighthWhereTheGrainHidesItsError) {
    const std::vector<host::WeightedColor> cells = spreadCells();
    const double fullError =
        animation::paletteError(cells, animation::choosePalette(cells, kBudget));
    const double eighthError =
        animation::paletteError(cells, animation::choosePalette(cells, kBudget / 8));
    const double quarterError =
        animation::paletteError(cells, animation::choosePalette(cells, kFewest));
    ASSERT_GT(eighthError, quarterError);
    struct Case {
        double ratio;
        double grainError;
        std::size_t colors;
    };
    const double anyRatio = std::numeric_limits<double>::max();
    for (const Case& c :
         {Case{anyRatio, 0, kFewest}, Case{anyRatio, 1.9 * eighthError, kFewest},
          Case{anyRatio, 2.1 * eighthError, kBudget / 8}, Case{anyRatio, 1e12, kBudget / 8},
          Case{1, 1e12, kBudget}, Case{1.01 * quarterError / fullError, 1e12, kBudget / 8},
          Case{0.99 * quarterError / fullError, 1e12, kBudget / 2}}) {
        const animation::FittedPalette chosen =
            animation::choosePaletteWithin(cells, kBudget, c.ratio, host::kDefaultChannelWeights,
                                           host::kConversionWorkers, c.grainError);
        EXPECT_EQ(chosen.colors, c.colors) << c.ratio << " " << c.grainError;
        EXPECT_EQ(chosen.palette.size(), chosen.colors) << c.ratio << " " << c.grainError;
        EXPECT_EQ(chosen.underGrain, c.colors == kBudget / 8) << c.ratio << " " << c.grainError;
    }
}

// A budget of a few colours is not halved below two.
TEST(FittedPalette, KeepsAtLeastTwoColours) {
    const std::vector<host::WeightedColor> cells = spreadCells();
    for (const std::size_t budget : {2, 3, 5}) {
        EXPECT_GE(animation::choosePaletteWithin(cells, budget, 1e9).palette.size(),
                  std::min<std::size_t>(budget, 2))
            << budget;
    }
}

}  // namespace
