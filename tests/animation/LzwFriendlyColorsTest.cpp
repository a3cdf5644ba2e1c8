// The LZW-friendly colour choice on its own: what it may change, how far,
// and that the frame compresses smaller for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "Canvas.hpp"
#include "LzwFriendlyColors.hpp"
#include "LzwSizeEstimate.hpp"

namespace {

using animation::Canvas;
using animation::Pixel;

// More pixels than the choice holds at once, in several parts.
constexpr host::Size kScreen{200, 400};
constexpr std::size_t kWorkers = 4;
constexpr double kFactor = 3;
// Channels are reduced to multiples of this: about 130 colours here.
constexpr int kLevelStep = 24;

Pixel rgb(int red, int green, int blue) {
    return animation::opaquePixel(host::ColorWord((red << 16) | (green << 8) | blue));
}

// A grainy gradient: far more colours than a frame's table holds.
Canvas grainySource(std::uint32_t seed) {
    Canvas canvas(kScreen);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::int32_t y = 0; y < kScreen.height; ++y) {
        for (std::int32_t x = 0; x < kScreen.width; ++x) {
            const auto level = [&](int value) { return std::clamp(value + grain(random), 0, 255); };
            canvas.at(x, y) = rgb(level(2 * x + 40), level(y / 2 + 30), level(120));
        }
    }
    return canvas;
}

// Each channel to its nearest multiple of kLevelStep, as a colour reduction would.
Canvas reduced(const Canvas& source) {
    Canvas canvas = source;
    for (Pixel& pixel : canvas.pixels) {
        if (!animation::isOpaque(pixel)) continue;
        const auto level = [](int value) {
            return (value + kLevelStep / 2) / kLevelStep * kLevelStep;
        };
        pixel = rgb(level(int((pixel >> 16) & 0xFF)), level(int((pixel >> 8) & 0xFF)),
                    level(int(pixel & 0xFF)));
    }
    return canvas;
}

// The indices the filter compresses for the area that differs from base:
// unchanged and transparent pixels as transparency (index 0), colours
// numbered as they first appear.
std::vector<std::uint8_t> patchIndices(const Canvas* base, const Canvas& shown) {
    const animation::Rect area = base ? animation::differingArea(*base, shown) : shown.bounds();
    std::map<Pixel, std::uint8_t> numbers;
    std::vector<std::uint8_t> indices;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel pixel = shown.at(x, y);
            if (!animation::isOpaque(pixel) || (base && base->at(x, y) == pixel)) {
                indices.push_back(0);
                continue;
            }
            const auto found = numbers.emplace(pixel, std::uint8_t(numbers.size() + 1)).first;
            indices.push_back(found->second);
        }
    }
    return indices;
}

double meanChangedError(const Canvas& source, const Canvas* base, const Canvas& shown) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        const Pixel pixel = shown.pixels[i];
        if (!animation::isOpaque(pixel) || (base && base->pixels[i] == pixel)) continue;
        sum += animation::squaredDistance(pixel, source.pixels[i]);
        ++count;
    }
    return count == 0 ? 0 : sum / double(count);
}

struct Scene {
    const char* name;
    bool hasBase;
    // The source and the screen before are handed over from this column
    // on, as the optimiser hands over only the area a frame may change.
    std::int32_t areaLeft;
};

class LzwFriendlyColorsTest : public ::testing::TestWithParam<Scene> {};

// The first frame has no screen before it; a later one keeps a left strip
// as it was and turns a right strip transparent, handed over whole or from
// inside the kept strip on.
TEST_P(LzwFriendlyColorsTest, ChangesOnlyChangedPixelsWithinToleranceAndCompressesSmaller) {
    const Canvas source = grainySource(7);
    Canvas before;
    Canvas wanted = reduced(source);
    if (GetParam().hasBase) {
        before = reduced(grainySource(8));
        for (std::int32_t y = 0; y < kScreen.height; ++y) {
            for (std::int32_t x = 0; x < 20; ++x) wanted.at(x, y) = before.at(x, y);
            for (std::int32_t x = kScreen.width - 16; x < kScreen.width; ++x) {
                wanted.at(x, y) = animation::kTransparentPixel;
            }
        }
    }
    const Canvas* base = GetParam().hasBase ? &before : nullptr;
    const double tolerance = kFactor * meanChangedError(source, base, wanted);
    std::set<Pixel> allowedColors(wanted.pixels.begin(), wanted.pixels.end());
    if (base) allowedColors.insert(before.pixels.begin(), before.pixels.end());

    Canvas shown = wanted;
    const animation::Rect handed{GetParam().areaLeft, 0, kScreen.width, kScreen.height};
    const animation::AreaPixels baseArea(before, handed);
    animation::LzwFriendlyColors(kFactor, kWorkers)
        .apply(animation::AreaPixels(source, handed), base ? &baseArea : nullptr, shown);

    std::size_t moved = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        const Pixel was = wanted.pixels[i];
        const Pixel now = shown.pixels[i];
        if (!animation::isOpaque(was) || (base && before.pixels[i] == was)) {
            ASSERT_EQ(now, was) << "pixel " << i << " did not change and must stay";
            continue;
        }
        ASSERT_TRUE(animation::isOpaque(now)) << "pixel " << i;
        ASSERT_TRUE(allowedColors.count(now)) << "pixel " << i << " took a new colour";
        const int distance = animation::squaredDistance(now, source.pixels[i]);
        ASSERT_LE(distance,
                  std::max(tolerance, double(animation::squaredDistance(was, source.pixels[i]))))
            << "pixel " << i;
        if (now != was) ++moved;
    }
    EXPECT_GT(moved, 0U);
    EXPECT_LT(animation::estimateLzwBytes(patchIndices(base, shown)),
              animation::estimateLzwBytes(patchIndices(base, wanted)));
}

INSTANTIATE_TEST_SUITE_P(Frames, LzwFriendlyColorsTest,
                         ::testing::Values(Scene{"FirstFrame", false, 0},
                                           Scene{"LaterFrame", true, 0},
                                           Scene{"LaterFrameOverItsArea", true, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a margin for the colour already on screen, changed pixels may keep
// it up to that much further from their source than their reduced colour
// (within the cap of about 10 levels a channel), and the frame compresses
// smaller than without the margin; colours of the frame keep to the
// tolerance.
TEST(LzwFriendlyColorsKeptMargin, LetsTheScreenStayWithinTheMarginForSmallerData) {
    constexpr int kMargin = 170;
    constexpr int kMaxTolerance = 300;
    // A small step, so that the margin reaches past the tolerance.
    constexpr double kSmallFactor = 0.5;
    // A grainy gradient within 40 to 230 a channel, and the screen before
    // showing it 8 levels brighter, as a slow fade would.
    Canvas source(kScreen);
    Canvas brighter(kScreen);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> grain(-10, 10);
    for (std::int32_t y = 0; y < kScreen.height; ++y) {
        for (std::int32_t x = 0; x < kScreen.width; ++x) {
            const int red = 60 + x / 2 + grain(random);
            const int green = 50 + y / 4 + grain(random);
            const int blue = 120 + grain(random);
            source.at(x, y) = rgb(red, green, blue);
            brighter.at(x, y) = rgb(red + 8, green + 8, blue + 8);
        }
    }
    const Canvas before = reduced(brighter);
    const Canvas wanted = reduced(source);
    const double tolerance =
        std::min(kSmallFactor * meanChangedError(source, &before, wanted), double(kMaxTolerance));
    const animation::AreaPixels baseArea(before);
    Canvas plain = wanted;
    animation::LzwFriendlyColors(kSmallFactor, kWorkers)
        .apply(animation::AreaPixels(source), &baseArea, plain);
    Canvas kept = wanted;
    animation::LzwFriendlyColors(kSmallFactor, kWorkers, kMargin)
        .apply(animation::AreaPixels(source), &baseArea, kept);

    std::size_t keptMoreFar = 0;
    for (std::size_t i = 0; i < kept.pixels.size(); ++i) {
        const Pixel was = wanted.pixels[i];
        const Pixel now = kept.pixels[i];
        if (before.pixels[i] == was) {
            ASSERT_EQ(now, was) << "pixel " << i << " did not change and must stay";
            continue;
        }
        const int own = animation::squaredDistance(was, source.pixels[i]);
        const int distance = animation::squaredDistance(now, source.pixels[i]);
        if (now == before.pixels[i]) {
            ASSERT_LE(distance, std::max({tolerance, double(own),
                                          double(std::min(own + kMargin, kMaxTolerance))}))
                << "pixel " << i;
            keptMoreFar += distance > std::max(tolerance, double(own));
        } else {
            ASSERT_LE(distance, std::max(tolerance, double(own))) << "pixel " << i;
        }
    }
    EXPECT_GT(keptMoreFar, 0U);
    EXPECT_LT(animation::estimateLzwBytes(patchIndices(&before, kept)),
              animation::estimateLzwBytes(patchIndices(&before, plain)));
}

TEST(LzwFriendlyColorsFactor, ZeroKeepsEveryReducedColor) {
    const Canvas source = grainySource(3);
    const Canvas wanted = reduced(source);
    Canvas shown = wanted;
    animation::LzwFriendlyColors(0, kWorkers).apply(animation::AreaPixels(source), nullptr, shown);
    EXPECT_EQ(shown.pixels, wanted.pixels);
}

}  // namespace
