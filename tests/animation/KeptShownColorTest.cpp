// When a pixel whose source changed keeps the colour already on screen:
// while that colour is hardly further from the new source than the
// palette's nearest entry, and never once the palette fits clearly better,
// however small the source's own step was (so a slow fade cannot drift).
#include <gtest/gtest.h>

#include "Canvas.hpp"
#include "StableMapping.hpp"

namespace {

using animation::Pixel;

Pixel grey(std::uint32_t level) {
    return animation::opaquePixel(level * 0x010101);
}

struct KeptCase {
    const char* name;
    Pixel source;
    Pixel previousSource;
    Pixel previousShown;
    Pixel nearest;
    bool kept;
};

void PrintTo(const KeptCase& keptCase, std::ostream* out) {
    *out << keptCase.name;
}

// Squared distances of greys: three times the square of the level step.
const KeptCase kKeptCases[] = {
    {"SourceUnchanged", grey(100), grey(100), grey(140), grey(100), true},
    {"ShownAsNearAsTheNearest", grey(102), grey(100), grey(100), grey(104), true},
    // 3 * 3^2 = 27 against 3 * 1^2 = 3: 24 further, within the slack.
    {"ShownALittleFurther", grey(103), grey(100), grey(100), grey(104), true},
    // 3 * 5^2 = 75 against 3 * 2^2 = 12: 63 further.
    {"ShownFurther", grey(105), grey(100), grey(100), grey(107), false},
    // 3 * 6^2 = 108 against 0: the palette has the new colour itself.
    {"NearestFitsClearlyBetter", grey(106), grey(105), grey(100), grey(106), false},
    {"SlowFadeDriftedAway", grey(110), grey(109), grey(100), grey(110), false},
    {"NothingShownBefore", grey(100), grey(90), animation::kTransparentPixel, grey(100), false},
    {"SourceWasTransparent", grey(100), animation::kTransparentPixel, grey(100), grey(101), false},
};

class KeptShownColor : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptShownColor, OnlyWhileHardlyFurtherThanTheNearestEntry) {
    const KeptCase& c = GetParam();
    EXPECT_EQ(animation::keepsShownColor(c.source, c.previousSource, c.previousShown, c.nearest),
              c.kept);
}

INSTANTIATE_TEST_SUITE_P(Pixels, KeptShownColor, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
