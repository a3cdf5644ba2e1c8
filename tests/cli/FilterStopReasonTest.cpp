// The program explains a failed export from the reason the loaded filter
// gives in the option store, not from checks of its own.

#include <gtest/gtest.h>

#include <string>

#include "FilterEntryPoints.hpp"
#include "FilterStopReason.hpp"
#include "LoadedModule.hpp"
#include "MemoryOutputStream.hpp"

namespace {

// The frames share one bitmap, so many of them cost little.
host::HostGraphic animationOfFrames(std::size_t count) {
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(host::HostBitmap({1, 1}, host::PixelFormat::Rgb24));
    host::HostAnimation animation;
    animation.frames.assign(count, frame);
    // One pixel in each direction keeps the size within GIF's limits, leaving the number of frames
    // as the only reason to stop.
    animation.displaySize = {1, 1};
    return host::HostGraphic(std::move(animation));
}

struct ExplainedCase {
    const char* name;
    // A function pointer, so the graphic is built when its test runs and not when the cases are
    // registered. The lambdas below convert to it because they capture nothing.
    host::HostGraphic (*graphic)();
    const char* explanation;
};

void PrintTo(const ExplainedCase& c, std::ostream* out) {
    *out << c.name;
}

class FilterStopExplained : public ::testing::TestWithParam<ExplainedCase> {};

TEST_P(FilterStopExplained, InTheWordsOfTheProgram) {
    // Declared before all that depends on it and so destroyed last: graphicExport is called while
    // the module object is still alive.
    const LoadedModule module;
    ASSERT_TRUE(module.isLoaded()) << LoadedModule::lastError();
    const auto graphicExport = module.resolve<GraphicExportFunction>("GraphicExport");
    ASSERT_NE(graphicExport, nullptr);
    host::HostGraphic graphic = GetParam().graphic();
    host::MemoryOutputStream stream;
    // Starts without any options. The filter gets the store's address and leaves its reason there,
    // which is read back after the call.
    host::FilterOptionStore store("", nullptr);

    // The export has to fail before its reason means anything; the returned false alone does not
    // say why.
    ASSERT_FALSE(graphicExport(stream, graphic, nullptr, nullptr, &store));

    const std::optional<gifoptions::StopReason> reason = cli::filterStopReason(store);
    ASSERT_TRUE(reason.has_value());
    // The graphic is passed along with the reason because the wording quotes its numbers, such as
    // the 65536 frames or the 70000 x 1 pixels.
    EXPECT_EQ(cli::describeFilterStop(*reason, graphic), GetParam().explanation);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FilterStopExplained,
    ::testing::Values(
        ExplainedCase{"TooManyFrames", [] { return animationOfFrames(65536); },
                      "too large for GIF: 65536 frames, at most 65535 fit in one animation"},
        ExplainedCase{
            "ScreenTooLarge",
            [] {
                // Only the width is over the limit, which shows that one direction is enough to
                // stop the export.
                return host::HostGraphic(host::HostBitmap({70000, 1}, host::PixelFormat::Rgb24));
            },
            "too large for GIF: 70000 x 1 pixels, GIF allows at most 65535 in each "
            "direction"},
        ExplainedCase{"UnreadableFrame", [] { return host::HostGraphic(host::HostBitmap()); },
                      "a frame's converted pixels could not be read"}),
    [](const ::testing::TestParamInfo<ExplainedCase>& info) {
        return std::string(info.param.name);
    });

TEST(FilterStopReason, IsNothingWhenTheFilterGaveNone) {
    // Holds an ordinary option, so the store is not empty: an option that is no stop reason must
    // not be taken for one. It is declared before the store, which is given its address.
    const host::FilterData options{{"Interlaced", 1}};
    const host::FilterOptionStore store("", &options);
    EXPECT_EQ(cli::filterStopReason(store), std::nullopt);
}

}  // namespace
