#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "HostBitmap.hpp"
#include "PhotoLikeImage.hpp"
#include "TemporaryDirectory.hpp"

namespace host {
namespace {

std::optional<HostBitmap> readRgbPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    HostBitmap bitmap({std::int32_t(image.width), std::int32_t(image.height)}, PixelFormat::Rgb24);
    const bool read = png_image_finish_read(&image, nullptr, bitmap.mutableRow(0),
                                            png_int_32(bitmap.stride()), nullptr) != 0;
    png_image_free(&image);
    if (!read) return std::nullopt;
    return bitmap;
}

// Any bitmap, read through pixelColor, as an 8-bit RGB PNG.
bool writeRgbPng(const HostBitmap& bitmap, const std::string& path) {
    const Size size = bitmap.sizePixels();
    HostBitmap rgb(size, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = rgb.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            const ColorWord color = bitmap.pixelColor(x, y);
            row[3 * x] = redOf(color);
            row[3 * x + 1] = greenOf(color);
            row[3 * x + 2] = blueOf(color);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size.width);
    image.height = png_uint_32(size.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.row(0), png_int_32(rgb.stride()),
                                   nullptr) != 0;
}

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// SSIMULACRA of the candidate against the original, by libjxl's own
// ssimulacra_main (lower is better), or nothing when it cannot run.
std::optional<double> ssimulacra(const std::string& original, const std::string& candidate) {
    const std::string command =
        "ssimulacra_main '" + original + "' '" + candidate + "' 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    double score = 0;
    if (!pipe || std::fscanf(pipe.get(), "%lf", &score) != 1) return std::nullopt;
    return score;
}

// Butteraugli's 3-norm distance of the candidate from the original, by
// libjxl's own butteraugli_main (lower is better), or nothing when it cannot
// run.
std::optional<double> butteraugli(const std::string& original, const std::string& candidate) {
    const std::string command = "butteraugli_main '" + original + "' '" + candidate +
                                "' --pnorm 3 2>/dev/null | sed -n 's/^3-norm: *//p'";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    double distance = 0;
    if (!pipe || std::fscanf(pipe.get(), "%lf", &distance) != 1) return std::nullopt;
    return distance;
}

struct PhotoCase {
    const char* file;
    double minimumDecibels;
    double maximumSsimulacra;
};

class RealPhotoQualityTest : public ::testing::TestWithParam<PhotoCase> {};

// Small crops of camera photographs (sensor noise, fine texture, real
// edges), reduced to 256 colours with dithering. The bounds sit between what
// diffusing the error of every busy pixel at three eighths or more gave and
// what the quantiser reaches now; the SSIMULACRA bounds, and the PSNR bounds
// of bliznaca and the DJI crop, also fail dithering that ignores where the
// nearest entries already vary and a palette that weighs blue as much as
// red and green. The bounds of the 128x128 crops of 500 px photographs also
// fail passing on every error of two levels or more on texture, however far
// apart the palette's entries lie (PSNR 45.64 and 43.96 dB, SSIMULACRA
// 0.01036 and 0.01085); their SSIMULACRA bounds also fail a photograph's
// palette refined by one k-means on the channels alone, without the first
// that weighs brightness more (0.00936 and 0.01031). Both bounds of the
// riaphotographs crop also fail dithering that passes on the full share of
// a large error on smooth pixels (46.03 dB, 0.00901) and a textured
// pixel's unnoticed error of twice the palette's root mean error (46.11 dB,
// 0.00888); those of the bliznaca crop fail a textured pixel's unnoticed
// error stopped at four levels (44.09 dB, 0.00978). The SSIMULACRA bounds of
// the HUAWEI and Nikon D3 crops fail a first k-means on photographs under
// 128x128 pixels that counts brightness 1.3 times instead of 1.8 (0.00816
// and 0.00934).
TEST_P(RealPhotoQualityTest, PsnrAndSsimulacraStayWithinTheBounds) {
    const PhotoCase& c = GetParam();
    const std::string path = std::string(GIFEXPORT_TEST_PHOTOS) + "/" + c.file;
    const std::optional<HostBitmap> source = readRgbPng(path);
    ASSERT_TRUE(source) << path;
    HostBitmap converted = *source;
    ASSERT_TRUE(converted.convert(BitmapConversion::ConvertTo8BitColors));
    ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
    EXPECT_GE(testing::psnrDecibels(*source, converted), c.minimumDecibels);

    TemporaryDirectory scratch;
    const std::string reduced = (scratch / "reduced.png").string();
    ASSERT_TRUE(writeRgbPng(converted, reduced));
    const std::optional<double> score = ssimulacra(path, reduced);
    ASSERT_TRUE(score) << "ssimulacra_main (libjxl-devtools) did not run";
    EXPECT_LE(*score, c.maximumSsimulacra);
}

INSTANTIATE_TEST_SUITE_P(Photos, RealPhotoQualityTest,
                         ::testing::Values(PhotoCase{"riaphotographs-64.png", 56.3, 0.00092},
                                           PhotoCase{"bliznaca-64.png", 54.4, 0.00260},
                                           PhotoCase{"nikon-d300-64.png", 58.4, 0.00070},
                                           PhotoCase{"dji-fc6310-64.png", 53.15, 0.00204},
                                           PhotoCase{"huawei-eva-l09-64.png", 44.95, 0.00805},
                                           PhotoCase{"nikon-d3-64.png", 39.2, 0.00920},
                                           PhotoCase{"riaphotographs-500-crop.png", 46.16, 0.00876},
                                           PhotoCase{"bliznaca-500-crop.png", 44.115, 0.00960}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

// The 3.4 MP flower of Debian's libjxl-testdata: a photograph large enough
// to be clustered on a sample of its rows, where smooth walls and leaves of
// many pixels outvote the petals' few distinct pinks. The bounds fail a last
// k-means that counts every colour by its pixels alone (butteraugli 3.35,
// blurred PSNR 40.77 dB; now 2.76 and 42.16 dB).
TEST(LargePhotoQualityTest, SmallDistinctClustersKeepTheirEntries) {
    const std::string path = "/usr/share/libjxl-testdata/jxl/flower/flower.png";
    const std::optional<HostBitmap> source = readRgbPng(path);
    ASSERT_TRUE(source) << path << " (libjxl-testdata) did not read";
    HostBitmap converted = *source;
    ASSERT_TRUE(converted.convert(BitmapConversion::ConvertTo8BitColors));
    ASSERT_EQ(converted.pixelFormat(), PixelFormat::Palette8);
    const double blurred = testing::blurredPsnrDecibels(*source, converted);
    EXPECT_GE(blurred, 41.5);

    TemporaryDirectory scratch;
    const std::string reduced = (scratch / "reduced.png").string();
    ASSERT_TRUE(writeRgbPng(converted, reduced));
    const std::optional<double> distance = butteraugli(path, reduced);
    ASSERT_TRUE(distance) << "butteraugli_main (libjxl-devtools) did not run";
    EXPECT_LE(*distance, 3.0);
}

}  // namespace
}  // namespace host
