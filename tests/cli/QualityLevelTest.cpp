// --quality's table: as Q falls, never more colours, never a smaller lossy
// step or margin for the colour on screen, never a smaller share of the
// screen a frame must change for colours of its own; dithering only from 20
// to 95 and the finest colours above; no loss at 100 and the optimiser's
// defaults at the default quality.
#include <gtest/gtest.h>

#include "AnimationOptimizer.hpp"
#include "QualityLevel.hpp"

namespace {

TEST(QualityLevel, EveryStepDownLosesMoreOrTheSame) {
    for (int quality = cli::kMaxQuality; quality > cli::kMinQuality; --quality) {
        SCOPED_TRACE("--quality " + std::to_string(quality - 1));
        const cli::QualityLevel higher = cli::qualityLevel(quality);
        const cli::QualityLevel lower = cli::qualityLevel(quality - 1);
        EXPECT_LE(lower.colors, higher.colors);
        EXPECT_GE(lower.lzwErrorFactor, higher.lzwErrorFactor);
        EXPECT_GE(lower.keptColorMargin, higher.keptColorMargin);
        EXPECT_GT(std::make_tuple(higher.colors, -higher.lzwErrorFactor, -higher.keptColorMargin),
                  std::make_tuple(lower.colors, -lower.lzwErrorFactor, -lower.keptColorMargin))
            << "a step down must lose something";
        EXPECT_EQ(lower.dither, quality - 1 >= 20 && quality - 1 <= 95);
        EXPECT_GE(lower.ownColorsShare, higher.ownColorsShare);
        EXPECT_EQ(lower.finestColors, quality - 1 > 95);
    }
}

TEST(QualityLevel, EndsAndDefault) {
    const cli::QualityLevel best = cli::qualityLevel(cli::kMaxQuality);
    EXPECT_EQ(best.colors, 256);
    EXPECT_EQ(best.lzwErrorFactor, 0);
    EXPECT_TRUE(best.finestColors);
    EXPECT_LT(best.ownColorsShare, animation::kDefaultOwnColorsShare);
    const cli::QualityLevel worst = cli::qualityLevel(cli::kMinQuality);
    EXPECT_EQ(worst.colors, 4);
    EXPECT_LE(worst.lzwErrorFactor, 10);
    const cli::QualityLevel standard = cli::qualityLevel(cli::kDefaultQuality);
    EXPECT_EQ(standard.lzwErrorFactor, animation::kDefaultLzwErrorFactor);
    EXPECT_EQ(standard.keptColorMargin, animation::kDefaultKeptColorMargin);
    EXPECT_FALSE(standard.finestColors);
    EXPECT_EQ(standard.ownColorsShare, animation::kDefaultOwnColorsShare);
}

}  // namespace
