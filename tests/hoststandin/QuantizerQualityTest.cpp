#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"
#include "SyntheticImages.hpp"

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

struct KindCase {
    const char* name;
    std::function<HostBitmap(Size, std::uint32_t)> make;
    double minimumDecibels;
    double minimumBlurredDecibels;
};

class ImageKindQualityTest : public ::testing::TestWithParam<KindCase> {};

// Dithered reduction of each kind of image, plain and after a 4x4 box blur
// (which is what the eye sees of a dithered area). Floors sit about 0.7 dB
// under what the quantiser reaches; the plain floors of the logo and the
// screenshot are above what clustering on coarse histogram cells gave.
TEST_P(ImageKindQualityTest, PsnrAndBlurredPsnrStayAboveTheFloors) {
    const KindCase& c = GetParam();
    const HostBitmap source = c.make({320, 240}, 3);
    HostBitmap converted = source;
    ASSERT_TRUE(converted.convert(kColors));
    ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
    const double psnr = testing::psnrDecibels(source, converted);
    const double blurred = testing::blurredPsnrDecibels(source, converted);
    EXPECT_GE(psnr, c.minimumDecibels);
    EXPECT_GE(blurred, c.minimumBlurredDecibels);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageKindQualityTest,
    ::testing::Values(KindCase{"Photo", testing::makePhotoLikeImage, 38.3, 48.0},
                      KindCase{"Gradient", testing::makeGradientImage, 41.4, 55.7},
                      KindCase{"Logo", testing::makeLogoLikeImage, 57.0, 68.5},
                      KindCase{"Screenshot", testing::makeScreenshotLikeImage, 47.7, 58.6}),
    [](const auto& info) { return std::string(info.param.name); });

struct GradientCase {
    std::uint32_t seed;
    double minimumBlurredDecibels;
};

class GradientBlurQualityTest : public ::testing::TestWithParam<GradientCase> {};

// On a ramp the entries lie along the ramp, so error across it cannot be
// worked off; left to circulate up to the error limit it turns into
// low-frequency noise. Floors sit between what diffusion that lets it
// circulate reaches (52.57 and 54.89 dB) and what the quantiser reaches.
TEST_P(GradientBlurQualityTest, ErrorAcrossTheRampDoesNotBlurIntoNoise) {
    const GradientCase& c = GetParam();
    const HostBitmap source = testing::makeGradientImage({640, 360}, c.seed);
    HostBitmap converted = source;
    ASSERT_TRUE(converted.convert(kColors));
    EXPECT_GE(testing::blurredPsnrDecibels(source, converted), c.minimumBlurredDecibels);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GradientBlurQualityTest,
                         ::testing::Values(GradientCase{1, 52.7}, GradientCase{2, 55.0}),
                         [](const ::testing::TestParamInfo<GradientCase>& info) {
                             return "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace host
