// The grain of a screen: the median squared difference of horizontal
// neighbours, which edges and flat areas leave at 0 and grain raises to
// what it puts between almost every pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "GrainDifference.hpp"

namespace {

constexpr std::int32_t kSide = 16;

animation::Canvas drawn(const std::function<animation::Pixel(std::int32_t, std::int32_t)>& pixel) {
    animation::Canvas canvas(host::Size{kSide, kSide});
    for (std::int32_t y = 0; y < kSide; ++y) {
        for (std::int32_t x = 0; x < kSide; ++x) canvas.at(x, y) = pixel(x, y);
    }
    return canvas;
}

TEST(GrainDifference, IsTheMedianDifferenceOfNeighbours) {
    const animation::Pixel grey = animation::opaquePixel(0x808080);
    const animation::Pixel lighter = animation::opaquePixel(0x8A8A8A);  // 10 levels a channel
    const animation::Pixel white = animation::opaquePixel(0xFFFFFF);
    struct Case {
        const char* name;
        std::function<animation::Pixel(std::int32_t, std::int32_t)> pixel;
        std::uint32_t difference;
    };
    const Case cases[] = {
        {"flat", [&](std::int32_t, std::int32_t) { return grey; }, 0},
        {"one edge", [&](std::int32_t x, std::int32_t) { return x < kSide / 2 ? grey : white; }, 0},
        {"grain everywhere",
         [&](std::int32_t x, std::int32_t y) { return (x + y) % 2 == 0 ? grey : lighter; }, 300},
        // Transparent pixels and their neighbours do not count.
        {"grain beside transparency",
         [&](std::int32_t x, std::int32_t y) {
             if (x < kSide / 2 + 2) return animation::kTransparentPixel;
             return (x + y) % 2 == 0 ? grey : lighter;
         },
         300},
        {"nothing opaque", [](std::int32_t, std::int32_t) { return animation::kTransparentPixel; },
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animation::grainDifference(drawn(c.pixel)), c.difference) << c.name;
}

}  // namespace
