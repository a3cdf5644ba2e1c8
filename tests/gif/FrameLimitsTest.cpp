// Graphics a GIF file cannot hold fail the export instead of being written
// with truncated fields: a screen too large fails before the first byte, a
// frame too large or misplaced, or unreadable, fails with nothing of it
// written.

#include <gtest/gtest.h>

#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;

// 0x10000 is 65536, one more than the 16-bit size and position fields of a GIF can hold. Cut to 16
// bits it would become 0.
constexpr std::int32_t kTooLarge = 0x10000;
constexpr std::int32_t kLargest = 0xFFFF;

// Every pixel has the same colour and no mask is set. The wait time and disposal keep the defaults
// of AnimationFrame.
host::AnimationFrame frameOf(host::Size size, host::Point position = {}) {
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(solidBitmap(size, 0x00336699));
    frame.position = position;
    return frame;
}

// Covers columns 1 to 3 and rows 1 to 2, so it lies inside the 8 by 8 display used below.
const host::AnimationFrame kGoodFrame = frameOf({3, 2}, {1, 1});

struct ScreenCase {
    const char* name;
    // A function rather than a finished graphic, so the 65536-pixel bitmaps are built only when
    // their test asks for them.
    std::function<host::HostGraphic()> graphic;
};

void PrintTo(const ScreenCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ScreenTooLarge : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTooLarge, FailsBeforeAnythingIsWritten) {
    const ExportResult result = exportGraphic(GetParam().graphic());
    EXPECT_FALSE(result.succeeded);
    // Not even the six signature bytes may be there, so the size check has to come before the
    // header is written.
    EXPECT_TRUE(result.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, ScreenTooLarge,
    ::testing::Values(
        ScreenCase{"StillWiderThan65535",
                   [] {
                       return host::HostGraphic(solidBitmap({kTooLarge, 1}, 0));
                   }},
        ScreenCase{"StillTallerThan65535",
                   [] {
                       return host::HostGraphic(solidBitmap({1, kTooLarge}, 0));
                   }},
        ScreenCase{"AnimationDisplayWiderThan65535",
                   [] {
                       return host::HostGraphic(animationOf({kGoodFrame}, {kTooLarge, 4}, 0));
                   }},
        ScreenCase{"AnimationDisplayWithNegativeHeight",
                   [] {
                       // The good frame appears in both animation cases, which leaves the display
                       // size as the only reason to fail.
                       return host::HostGraphic(animationOf({kGoodFrame}, {4, -1}, 0));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The file of an animation whose bad frame follows a good one is the file of
// the good frame alone, without its trailer.
Bytes goodFrameFileWithoutTrailer() {
    ExportResult good = exportGraphic(host::HostGraphic(animationOf({kGoodFrame}, {8, 8}, 0)));
    EXPECT_TRUE(good.succeeded);
    // The trailer of a GIF file is a single byte, so dropping the last byte leaves the file open
    // after the good frame's image data.
    good.bytes.pop_back();
    return good.bytes;
}

struct FrameCase {
    const char* name;
    host::AnimationFrame frame;
};

void PrintTo(const FrameCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class UnwritableFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(UnwritableFrame, FailsWithNothingOfTheFrameWritten) {
    // The third frame is good again: if the export went on after the bad one, its bytes would show
    // up in the comparison. Display size and loop count match those of
    // goodFrameFileWithoutTrailer, so both headers agree.
    const host::HostGraphic graphic(
        animationOf({kGoodFrame, GetParam().frame, kGoodFrame}, {8, 8}, 0));
    const ExportResult result = exportGraphic(graphic);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.bytes, goodFrameFileWithoutTrailer());
}

// Several of these values would look plausible once truncated: 65536 + 5 would be written as 5,
// and -1 as 65535.
INSTANTIATE_TEST_SUITE_P(
    Frames, UnwritableFrame,
    ::testing::Values(FrameCase{"LeftBeyond65535", frameOf({2, 2}, {kTooLarge, 0})},
                      FrameCase{"TopBeyond65535", frameOf({2, 2}, {0, kTooLarge + 5})},
                      FrameCase{"NegativeLeft", frameOf({2, 2}, {-1, 0})},
                      FrameCase{"NegativeTop", frameOf({2, 2}, {0, -3})},
                      FrameCase{"WiderThan65535", frameOf({kTooLarge, 1})},
                      // An empty bitmap grants no read access.
                      FrameCase{"Unreadable", host::AnimationFrame{}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty still has size 0 by 0, which passes the size check, so the failure comes only after the
// header. The seven descriptor bytes are followed by two colour entries of three bytes, as the
// flags byte 0xF0 announces.
TEST(FrameLimits, UnreadableStillLeavesSignatureAndScreenDescriptor) {
    const ExportResult result = exportGraphic(host::HostGraphic(host::HostBitmap()));
    EXPECT_FALSE(result.succeeded);
    const Bytes expected =
        concat({bytesOf("GIF87a"),
                {0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF}});
    EXPECT_EQ(result.bytes, expected);
}

TEST(FrameLimits, LargestStillIsWrittenWhole) {
    const ExportResult result =
        exportGraphic(host::HostGraphic(rgbBitmap({kLargest, 1}, [](std::int32_t x, std::int32_t) {
            // The red value cycles through 0, 100 and 200. The last column, 65534, leaves
            // remainder 2 and so must decode to 200, which a row cut short or shifted would miss.
            return host::makeColor(static_cast<std::uint8_t>(x % 3 * 100), 0, 0);
        })));
    ASSERT_TRUE(result.succeeded);
    const DecodedGif decoded(result.bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.file().SWidth, kLargest);
    ASSERT_EQ(decoded.frame(0).ImageDesc.Width, kLargest);
    for (std::int32_t x : {0, 1, 2, kLargest - 1}) {
        EXPECT_EQ(decoded.colorAt(0, x, 0),
                  host::makeColor(static_cast<std::uint8_t>(x % 3 * 100), 0, 0));
    }
}

// The limit is that of the position field, not of the display: this frame lies wholly outside the
// 8 by 8 screen and is still written.
TEST(FrameLimits, FrameAtTheLargestPositionIsWritten) {
    const ExportResult result = exportGraphic(
        host::HostGraphic(animationOf({frameOf({1, 1}, {kLargest, kLargest})}, {8, 8}, 0)));
    ASSERT_TRUE(result.succeeded);
    const DecodedGif decoded(result.bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.frame(0).ImageDesc.Left, kLargest);
    EXPECT_EQ(decoded.frame(0).ImageDesc.Top, kLargest);
}

}  // namespace
