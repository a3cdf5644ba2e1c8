// Kept up to date from the changed areas alone, the count of a screen's
// colours decides as a full count would, across the few-colour and the
// many-colour ranges and back.
#include <gtest/gtest.h>

#include <random>

#include "AnimationPalette.hpp"
#include "CanvasPatch.hpp"
#include "ScreenColors.hpp"

namespace {

using animation::Canvas;
using animation::Pixel;
using animation::Rect;

struct ColorsCase {
    const char* name;
    // Colours the changes draw from; 0 is transparency.
    std::uint32_t palette;
    std::int32_t maxSide;
};

void PrintTo(const ColorsCase& colorsCase, std::ostream* out) {
    *out << colorsCase.name;
}

class ScreenColorsTest : public ::testing::TestWithParam<ColorsCase> {};

TEST_P(ScreenColorsTest, DecidesAsAFullCountDoes) {
    constexpr host::Size kScreen{96, 80};
    constexpr std::size_t kMaxColors = 15;
    std::mt19937 random(7);
    Canvas screen(kScreen);
    animation::ScreenColors colors(kMaxColors);
    colors.count(screen);
    EXPECT_FALSE(colors.exceeded());
    std::size_t exceeded = 0;
    for (int step = 0; step < 400; ++step) {
        // Phases of many colours and of few, so that the count passes its
        // exact range both ways.
        const bool many = (step / 50) % 2 == 1;
        const std::uint32_t palette = many ? GetParam().palette : 6;
        const std::int32_t width = 1 + std::int32_t(random() % std::uint32_t(GetParam().maxSide));
        const std::int32_t height = 1 + std::int32_t(random() % std::uint32_t(GetParam().maxSide));
        const std::int32_t left = std::int32_t(random() % std::uint32_t(kScreen.width - width + 1));
        const std::int32_t top =
            std::int32_t(random() % std::uint32_t(kScreen.height - height + 1));
        const Rect area{left, top, left + width, top + height};
        const animation::CanvasPatch before = animation::copyArea(screen, area);
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            for (std::int32_t x = area.left; x < area.right; ++x) {
                const std::uint32_t color = random() % palette;
                screen.at(x, y) = color == 0 ? animation::kTransparentPixel
                                             : animation::opaquePixel(color * 2654435761u);
            }
        }
        colors.update(screen, before);
        const bool expected = animation::needsColorReduction(screen, kMaxColors);
        ASSERT_EQ(colors.exceeded(), expected) << "step " << step;
        exceeded += expected;
    }
    EXPECT_GT(exceeded, 0u);
    EXPECT_LT(exceeded, 400u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ScreenColorsTest,
                         ::testing::Values(ColorsCase{"SmallPatchesOfManyColours", 100000, 12},
                                           ColorsCase{"LargePatchesOfManyColours", 100000, 80},
                                           ColorsCase{"PatchesOfAFewDozenColours", 40, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
