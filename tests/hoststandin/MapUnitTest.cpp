/*
 * Converts sizes between pixels, inch fractions, metric units, points and twips, and compares the
 * results with a table of expected numbers. Each row's value goes in as both width and height, so
 * one number checks both dimensions. Together the rows pin down rounding to the nearest integer
 * with halves away from zero, clamping at the 32-bit limits, and what a zero resolution or an
 * unknown unit does.
 */
#include <gtest/gtest.h>

#include <limits>

#include "MapUnit.hpp"

namespace host {
namespace {

// The value stands for width and height alike; the expected result is in units of the target mode,
// already rounded.
struct ConversionCase {
    std::int32_t value;
    MapMode from;
    MapMode to;
    std::int32_t expected;
};

// The default resolution lets rows in physical units leave it out; pixel rows pass one when it has
// to differ from the default.
constexpr MapMode mode(MapUnit unit, std::int32_t dotsPerInch = kDefaultDotsPerInch) {
    return {unit, dotsPerInch};
}

class ConvertSizeTest : public ::testing::TestWithParam<ConversionCase> {};

// Width and height get equal input, so swapped dimensions would go unnoticed here; the last check,
// with a height of zero, shows that the width does not leak into the height.
TEST_P(ConvertSizeTest, ConvertsBothDimensions) {
    const ConversionCase& c = GetParam();
    const Size converted = convertSize({c.value, c.value}, c.from, c.to);
    EXPECT_EQ(converted.width, c.expected);
    EXPECT_EQ(converted.height, c.expected);
    // Width and height are converted independently.
    EXPECT_EQ(convertSize({c.value, 0}, c.from, c.to).height, 0);
}

// As inches, either limit times 2540 is far outside 32 bits, so the result must stay at the limit
// instead of wrapping.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// One pixel at the default 96 per inch is 2540 / 96 = 26.46 hundredths of a millimetre, hence 26;
// five tenths of an inch round to 1 and minus five to -1. Zero dots per inch counts as the
// default, and an unknown unit leaves 7 as 7. The row with kMax dots per inch expects 2147, not
// the 1 of an exact quotient: that matches a divisor of about a million, 2147483647 / 1000000 =
// 2147.48.
INSTANTIATE_TEST_SUITE_P(
    Units, ConvertSizeTest,
    ::testing::Values(
        ConversionCase{96, mode(MapUnit::Pixel), mode(MapUnit::Inch), 1},
        ConversionCase{96, mode(MapUnit::Pixel), mode(MapUnit::HundredthMillimetre), 2540},
        ConversionCase{1, mode(MapUnit::Pixel), mode(MapUnit::HundredthMillimetre), 26},
        ConversionCase{-1, mode(MapUnit::Pixel), mode(MapUnit::HundredthMillimetre), -26},
        ConversionCase{300, mode(MapUnit::Pixel, 300), mode(MapUnit::Inch), 1},
        ConversionCase{600, mode(MapUnit::Pixel, 300), mode(MapUnit::Pixel), 192},
        ConversionCase{96, mode(MapUnit::Pixel, 0), mode(MapUnit::Inch), 1},
        ConversionCase{1000, mode(MapUnit::HundredthMillimetre), mode(MapUnit::Millimetre), 10},
        ConversionCase{1000, mode(MapUnit::HundredthMillimetre), mode(MapUnit::Centimetre), 1},
        ConversionCase{1000, mode(MapUnit::HundredthMillimetre), mode(MapUnit::Twip), 567},
        ConversionCase{1000, mode(MapUnit::HundredthMillimetre), mode(MapUnit::Point), 28},
        ConversionCase{1000, mode(MapUnit::HundredthMillimetre), mode(MapUnit::Pixel), 38},
        ConversionCase{1000, mode(MapUnit::HundredthMillimetre), mode(MapUnit::ThousandthInch),
                       394},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::Twip), 1440},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::Point), 72},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::HundredthInch), 100},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::TenthInch), 10},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::TenthMillimetre), 254},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::Millimetre), 25},
        ConversionCase{1, mode(MapUnit::Inch), mode(MapUnit::Centimetre), 3},
        ConversionCase{5, mode(MapUnit::TenthInch), mode(MapUnit::Inch), 1},
        ConversionCase{-5, mode(MapUnit::TenthInch), mode(MapUnit::Inch), -1},
        ConversionCase{4, mode(MapUnit::TenthInch), mode(MapUnit::Inch), 0},
        ConversionCase{1440, mode(MapUnit::Twip), mode(MapUnit::Point), 72},
        ConversionCase{254, mode(MapUnit::TenthMillimetre), mode(MapUnit::HundredthInch), 100},
        ConversionCase{kMax, mode(MapUnit::Inch), mode(MapUnit::HundredthMillimetre), kMax},
        ConversionCase{kMin, mode(MapUnit::Inch), mode(MapUnit::HundredthMillimetre), kMin},
        ConversionCase{kMax, mode(MapUnit::Pixel, kMax), mode(MapUnit::Pixel, 1), 2147},
        ConversionCase{7, mode(static_cast<MapUnit>(42)), mode(MapUnit::Inch), 7}));

}  // namespace
}  // namespace host
