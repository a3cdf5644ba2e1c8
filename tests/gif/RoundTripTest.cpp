// Our files decoded by giflib: the pixels, transparency, frame placement,
// delays, disposals and loop counts that went in come back out.

#include <gtest/gtest.h>

#include <string>

#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;

// `colorCount` distinct colours spread over the image, none of them close to
// the reserved transparency colour.
host::ColorWord spreadColor(std::int32_t x, std::int32_t y, int colorCount) {
    // Each index has its own red value, so up to 256 counts give distinct colours. Over the 37 by
    // 23 image every index below colorCount occurs, so a count of 256 really needs a full palette
    // before any masking.
    const int index = (x * 7 + y * 13) % colorCount;
    return host::makeColor(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index / 2),
                           static_cast<std::uint8_t>(255 - index));
}

// Marks every fifth pixel and moves the pattern with each row: columns 0, 5, 10 in row 0, then 3,
// 8, 13 in row 1. Because 5 does not divide 8, the set bits fall on varying positions within the
// mask bytes.
bool checkerMask(std::int32_t x, std::int32_t y) {
    return (x + 2 * y) % 5 == 0;
}

struct StillCase {
    const char* name;
    bool transparent;
    bool interlaced;
    // How many different colours the source holds. The comparison is exact, so this must not
    // exceed what the palette can keep.
    int colorCount;
};

void PrintTo(const StillCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class StillRoundTrip : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillRoundTrip, DecodesToTheSourcePixels) {
    const StillCase& param = GetParam();
    // Neither side is a multiple of 8: a mask row ends partway through its fifth byte, and the
    // interlace passes have unequal numbers of rows.
    const host::Size size{37, 23};
    const ColorAt source = [&](std::int32_t x, std::int32_t y) {
        return spreadColor(x, y, param.colorCount);
    };
    const host::HostBitmap bitmap = rgbBitmap(size, source);
    const host::HostGraphic graphic =
        param.transparent
            ? host::HostGraphic(host::MaskedBitmap(bitmap, maskBitmap(size, checkerMask)))
            : host::HostGraphic(bitmap);
    ExportSettings settings;
    // Left unset otherwise, so the cases without interlacing export with no option store at all.
    if (param.interlaced) settings.interlacedOption = 1;

    const ExportResult result = exportGraphic(graphic, settings);
    ASSERT_TRUE(result.succeeded);
    const DecodedGif decoded(result.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.file().Error;
    ASSERT_EQ(decoded.frameCount(), 1);
    const GifImageDesc& descriptor = decoded.frame(0).ImageDesc;
    EXPECT_EQ(descriptor.Width, size.width);
    EXPECT_EQ(descriptor.Height, size.height);
    EXPECT_EQ(descriptor.Interlace, param.interlaced);
    EXPECT_EQ(decoded.file().SWidth, size.width);
    EXPECT_EQ(decoded.file().SHeight, size.height);

    // Without a control extension this is NO_TRANSPARENT_COLOR, which is negative and so equals no
    // palette index. The pixel loop can therefore use the same comparison for opaque images.
    const int transparentIndex = decoded.controlBlock(0).TransparentColor;
    if (param.transparent) {
        ASSERT_NE(transparentIndex, NO_TRANSPARENT_COLOR);
    } else {
        EXPECT_EQ(decoded.frame(0).ExtensionBlockCount, 0) << "no graphic control extension";
    }
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            const bool masked = param.transparent && checkerMask(x, y);
            const bool decodedTransparent = decoded.indexAt(0, x, y) == transparentIndex;
            // Checked in both directions: a masked pixel must decode as transparent, and a visible
            // one must not land on the transparent entry by accident.
            ASSERT_EQ(decodedTransparent, masked) << "pixel " << x << ", " << y;
            // The colour under a masked pixel is not kept in the file, since its index only says
            // "transparent".
            if (!masked) {
                ASSERT_EQ(decoded.colorAt(0, x, y), source(x, y)) << x << ", " << y;
            }
        }
    }
}

// 256 colours fill the palette of an opaque frame; a transparent frame keeps
// one entry for transparency, so 255 is its most that stays exact.
INSTANTIATE_TEST_SUITE_P(Stills, StillRoundTrip,
                         ::testing::Values(StillCase{"Opaque", false, false, 200},
                                           StillCase{"OpaqueInterlaced", false, true, 200},
                                           StillCase{"Opaque256Colors", false, false, 256},
                                           StillCase{"Transparent", true, false, 200},
                                           StillCase{"TransparentInterlaced", true, true, 200},
                                           StillCase{"Transparent255Colors", true, true, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// Extensions came with GIF89a. An opaque still needs none and keeps the older signature, while a
// mask brings a graphic control extension and with it the newer one.
TEST(StillRoundTrip, SignatureTellsWhetherExtensionsCanFollow) {
    const host::HostBitmap bitmap = solidBitmap({3, 2}, 0x00102030);
    const ExportResult opaque = exportGraphic(host::HostGraphic(bitmap));
    const ExportResult masked = exportGraphic(
        host::HostGraphic(host::MaskedBitmap(bitmap, maskBitmap({3, 2}, checkerMask))));
    ASSERT_TRUE(opaque.succeeded);
    ASSERT_TRUE(masked.succeeded);
    EXPECT_EQ(Bytes(opaque.bytes.begin(), opaque.bytes.begin() + 6), bytesOf("GIF87a"));
    EXPECT_EQ(Bytes(masked.bytes.begin(), masked.bytes.begin() + 6), bytesOf("GIF89a"));
    EXPECT_EQ(blockNames(opaque.bytes), (std::vector<std::string>{"Image", "Trailer"}));
    EXPECT_EQ(blockNames(masked.bytes),
              (std::vector<std::string>{"GraphicControl", "Image", "Trailer"}));
}

struct FrameSpec {
    host::Size size;
    host::Point position;
    std::int32_t waitTime;
    std::int32_t disposal;
    bool masked;
    // Kept apart from the disposal that goes in, because the two do not match one to one:
    // kDisposalKeep is expected to come back as DISPOSAL_UNSPECIFIED.
    int expectedDisposalMode;
};

// All four frames lie within the 16 by 12 display; the third, for example, ends at column 12 and
// row 11. The last covers the display completely and has the longest delay a 16-bit field can
// hold.
const FrameSpec kFrames[] = {
    {{10, 8}, {0, 0}, 5, host::kDisposalNotSpecified, false, DISPOSAL_UNSPECIFIED},
    {{6, 4}, {3, 2}, 20, host::kDisposalRestoreBackground, true, DISPOSE_BACKGROUND},
    {{5, 5}, {7, 6}, 0, host::kDisposalRestorePrevious, true, DISPOSE_PREVIOUS},
    {{16, 12}, {0, 0}, 65535, host::kDisposalKeep, false, DISPOSAL_UNSPECIFIED},
};

// Shifts the pattern by 11 columns per frame, which moves the index by 77. Pixel (0, 0) gets
// indices 0, 77, 154 and 51 in the four frames, so frames decoded in the wrong order would not
// match.
host::ColorWord frameColor(std::size_t frame, std::int32_t x, std::int32_t y) {
    return spreadColor(x + static_cast<std::int32_t>(frame) * 11, y, 180);
}

struct AnimationCase {
    std::uint16_t loopCount;
    bool interlaced;
    // Empty means that the file must carry no NETSCAPE2.0 extension at all, which is different
    // from a stored count of 0.
    std::optional<std::uint16_t> expectedRepetitions;
};

class AnimationRoundTrip : public ::testing::TestWithParam<AnimationCase> {};

TEST_P(AnimationRoundTrip, DecodesFramesWithPlacementTimingAndTransparency) {
    std::vector<host::AnimationFrame> frames;
    for (std::size_t i = 0; i < std::size(kFrames); ++i) {
        const FrameSpec& spec = kFrames[i];
        const host::HostBitmap bitmap = rgbBitmap(
            spec.size, [i](std::int32_t x, std::int32_t y) { return frameColor(i, x, y); });
        host::AnimationFrame frame;
        frame.bitmap = spec.masked ? host::MaskedBitmap(bitmap, maskBitmap(spec.size, checkerMask))
                                   : host::MaskedBitmap(bitmap);
        frame.position = spec.position;
        frame.waitTime = spec.waitTime;
        frame.disposal = spec.disposal;
        frames.push_back(frame);
    }
    const host::HostGraphic graphic(animationOf(frames, {16, 12}, GetParam().loopCount));
    ExportSettings settings;
    if (GetParam().interlaced) settings.interlacedOption = 1;

    const ExportResult result = exportGraphic(graphic, settings);
    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(Bytes(result.bytes.begin(), result.bytes.begin() + 6), bytesOf("GIF89a"));
    const DecodedGif decoded(result.bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.file().SWidth, 16);
    EXPECT_EQ(decoded.file().SHeight, 12);
    EXPECT_EQ(decoded.repetitionCount(), GetParam().expectedRepetitions);
    // Has to stop the test on a mismatch, because the loop below uses the decoded frame number as
    // an index into kFrames.
    ASSERT_EQ(decoded.frameCount(), static_cast<int>(std::size(kFrames)));

    for (int i = 0; i < decoded.frameCount(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const FrameSpec& spec = kFrames[i];
        const GifImageDesc& descriptor = decoded.frame(i).ImageDesc;
        EXPECT_EQ(descriptor.Left, spec.position.x);
        EXPECT_EQ(descriptor.Top, spec.position.y);
        // The sizes are asserted rather than expected, since the pixel loops run over the
        // specified size and would otherwise read outside the decoded raster.
        ASSERT_EQ(descriptor.Width, spec.size.width);
        ASSERT_EQ(descriptor.Height, spec.size.height);
        EXPECT_EQ(descriptor.Interlace, GetParam().interlaced);
        const GraphicsControlBlock control = decoded.controlBlock(i);
        // The number comes back unchanged, without conversion between units.
        EXPECT_EQ(control.DelayTime, spec.waitTime);
        EXPECT_EQ(control.DisposalMode, spec.expectedDisposalMode);
        EXPECT_EQ(control.TransparentColor != NO_TRANSPARENT_COLOR, spec.masked);
        for (std::int32_t y = 0; y < spec.size.height; ++y) {
            for (std::int32_t x = 0; x < spec.size.width; ++x) {
                const bool masked = spec.masked && checkerMask(x, y);
                // In an opaque frame TransparentColor is negative, so no index equals it and the
                // comparison yields false as required.
                ASSERT_EQ(decoded.indexAt(i, x, y) == control.TransparentColor, masked);
                if (!masked) {
                    ASSERT_EQ(decoded.colorAt(i, x, y), frameColor(i, x, y));
                }
            }
        }
    }
}

// The loop count going in counts how often the animation plays, while the file stores the
// repetitions after the first run: 5 becomes 4 and 1000 becomes 999. A single run needs no
// extension, and 0 passes through as 0.
INSTANTIATE_TEST_SUITE_P(LoopCounts, AnimationRoundTrip,
                         ::testing::Values(AnimationCase{0, false, 0},
                                           AnimationCase{1, false, std::nullopt},
                                           AnimationCase{2, true, 1}, AnimationCase{5, false, 4},
                                           AnimationCase{1000, true, 999}),
                         [](const ::testing::TestParamInfo<AnimationCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // parts are joined directly, as in "Loop2Interlaced".
                             return "Loop" + std::to_string(info.param.loopCount) +
                                    (info.param.interlaced ? "Interlaced" : "");
                         });

}  // namespace
