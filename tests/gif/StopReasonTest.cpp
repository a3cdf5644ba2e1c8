// A failed export tells the host why, as an integer under "StopReason" in
// the option store it was given; a whole file writes nothing there.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "GifFilterContract.hpp"
#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;
using gifoptions::StopReason;

// Answering true to the very first call makes the cancellation independent of how often the export
// reports progress.
bool cancelAtOnce(void*, std::uint32_t) {
    return true;
}

// A row pairs one export setup with the reason it must leave behind. The parameterised test below
// reads nothing else, so a new cause needs only a new row.
struct StopCase {
    const char* name;
    // A factory rather than a finished graphic: it is called in the test body, so the large bitmap
    // and the long frame list are built only when their own case runs.
    std::function<host::HostGraphic()> graphic;
    // 0 for a stream without a limit.
    std::uint64_t streamCapacity;
    // Null runs the export without a callback, so nothing can cancel it.
    host::ProgressCallback callback;
    // Empty means the export must succeed and leave no reason in the store.
    std::optional<StopReason> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

// A GIF signature and screen descriptor alone take 13 bytes, so a stream of 20 runs out well
// before this image is written.
host::HostGraphic tallStill() {
    return host::HostGraphic(rgbBitmap({4, 100}, patternColor));
}

// The 2x2 frame is otherwise ordinary, so a position outside the format's range is the only thing
// that can stop the export.
host::HostGraphic animationWithFrameAt(host::Point position) {
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(solidBitmap({2, 2}, 0x00102030));
    frame.position = position;
    return host::HostGraphic(animationOf({frame}, {4, 4}, 0));
}

// The frames share one bitmap; the export fails before converting any.
host::HostGraphic animationOfFrameCount(std::size_t count) {
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(solidBitmap({1, 1}, 0x00102030));
    // The animation starts without frames and is filled by assign, because a count such as 65536
    // can't be spelled out as an initialiser list.
    host::HostAnimation animation = animationOf({}, {1, 1}, 0);
    animation.frames.assign(count, frame);
    return host::HostGraphic(std::move(animation));
}

// An absent record comes back as nullopt, which keeps "nothing was written" apart from a recorded
// zero. Only the first record of that name is looked at.
std::optional<std::int32_t> recordedReason(const host::FilterData& data) {
    const auto record = std::find_if(data.begin(), data.end(), [](const host::PropertyValue& p) {
        return p.name == gifoptions::kStopReasonKey;
    });
    if (record == data.end()) return std::nullopt;
    return record->value;
}

class StopReasonInTheStore : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopReasonInTheStore, SaysWhyTheExportFailed) {
    const StopCase& c = GetParam();
    host::HostGraphic graphic = c.graphic();
    // Zero is translated to the largest capacity, so a row can't ask for a stream that refuses its
    // first byte.
    host::MemoryOutputStream stream(c.streamCapacity == 0 ? UINT64_MAX : c.streamCapacity);
    // The store starts with an option of its own, so the last check can tell whether recording a
    // reason disturbed what was already there.
    const host::FilterData filterData{{gifoptions::kInterlacedKey, 1}};
    host::FilterOptionStore store("", &filterData);

    const bool written = GraphicExport(stream, graphic, c.callback, nullptr, &store);

    EXPECT_EQ(written, !c.expected.has_value());
    const std::optional<std::int32_t> reason = recordedReason(store.filterData());
    if (c.expected) {
        // An empty optional equals no integer, so a missing record fails here just as a wrong
        // reason does.
        EXPECT_EQ(reason, static_cast<std::int32_t>(*c.expected));
    } else {
        EXPECT_EQ(reason, std::nullopt);
    }
    // The options the export read stay as they were.
    EXPECT_EQ(store.readInteger(gifoptions::kInterlacedKey, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StopReasonInTheStore,
    ::testing::Values(StopCase{"WholeFile", tallStill, 0, nullptr, std::nullopt},
                      StopCase{"StreamError", tallStill, 20, nullptr, StopReason::StreamError},
                      StopCase{"Cancelled", tallStill, 0, &cancelAtOnce, StopReason::Cancelled},
                      StopCase{"UnreadableFrame",
                               [] { return host::HostGraphic(host::HostBitmap()); }, 0, nullptr,
                               StopReason::UnreadableFrame},
                      StopCase{"ScreenTooLarge",
                               [] {
                                   // GIF keeps the screen's width in 16 bits, at most 65535, so
                                   // 65536 is the first width that doesn't fit. A height of one
                                   // keeps the bitmap small.
                                   return host::HostGraphic(solidBitmap({65536, 1}, 0x00102030));
                               },
                               0, nullptr, StopReason::ScreenTooLarge},
                      StopCase{"FrameOutOfRange",
                               [] {
                                   // Frame positions are 16-bit fields too, and 65536 is one more
                                   // than they hold; the 4x4 screen itself is within range.
                                   return animationWithFrameAt({65536, 0});
                               },
                               0, nullptr, StopReason::FrameOutOfRange},
                      StopCase{"TooManyFrames", [] { return animationOfFrameCount(65536); }, 0,
                               nullptr, StopReason::TooManyFrames}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The first cause is the one reported: a stream that fails on the last byte
// the cancelled export writes (its image data's terminator) leaves a
// cancellation.
TEST(StopReasonOfTwoCauses, IsTheFirst) {
    // The first run has no limit and only measures how many bytes a cancelled export writes. The
    // second repeats it with one byte less, so both causes occur in the same export.
    host::HostGraphic graphic = tallStill();
    host::MemoryOutputStream whole;
    ASSERT_FALSE(GraphicExport(whole, graphic, &cancelAtOnce, nullptr, nullptr));

    host::MemoryOutputStream stream(whole.bytes().size() - 1);
    host::FilterOptionStore store("", nullptr);
    ASSERT_FALSE(GraphicExport(stream, graphic, &cancelAtOnce, nullptr, &store));
    // Without this check the test would also pass if the stream had never failed, and would then
    // say nothing about which cause wins.
    ASSERT_TRUE(host::isStreamError(stream.error()));
    EXPECT_EQ(recordedReason(store.filterData()), static_cast<std::int32_t>(StopReason::Cancelled));
}

// The store is optional: with a null pointer the same 20-byte failure must still come back as
// false, though there is nowhere to record its reason.
TEST(StopReasonWithoutAStore, StillFails) {
    host::HostGraphic graphic = tallStill();
    host::MemoryOutputStream stream(20);
    EXPECT_FALSE(GraphicExport(stream, graphic, nullptr, nullptr, nullptr));
}

}  // namespace
