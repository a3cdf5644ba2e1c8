#include <gtest/gtest.h>

#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"

namespace host {
namespace {

struct QualityCase {
    std::uint32_t seed;
    BitmapConversion code;
    bool dither;
    double minimumDecibels;
};

class QuantizerQualityTest : public ::testing::TestWithParam<QualityCase> {};

// Floors about 0.8 dB under what the quantiser reaches, so that a real loss of
// quality (a broken split, a wrong nearest colour, runaway error diffusion)
// fails, and ordinary tuning does not.
TEST_P(QuantizerQualityTest, PsnrStaysAboveTheFloor) {
    const QualityCase& c = GetParam();
    const HostBitmap source = testing::makePhotoLikeImage({320, 240}, c.seed);
    HostBitmap converted = source;
    converted.setDitherOnReduction(c.dither);
    ASSERT_TRUE(converted.convert(c.code));
    ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
    EXPECT_GE(testing::psnrDecibels(source, converted), c.minimumDecibels);
}

constexpr auto kColors = BitmapConversion::ConvertTo8BitColors;
constexpr auto kSlot = BitmapConversion::ConvertTo8BitWithTransparentSlot;

INSTANTIATE_TEST_SUITE_P(
    Images, QuantizerQualityTest,
    ::testing::Values(QualityCase{1, kColors, true, 34.9}, QualityCase{1, kColors, false, 36.5},
                      QualityCase{2, kSlot, true, 34.5}, QualityCase{2, kSlot, false, 36.4},
                      QualityCase{3, kSlot, true, 37.0}, QualityCase{4, kColors, true, 36.2}));

}  // namespace
}  // namespace host
