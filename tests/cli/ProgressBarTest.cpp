// The progress bar (decoding, an animation's optimisation, then exporting)
// and the summary line after a successful export are drawn on stderr only
// when it is a terminal and --quiet is not given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"
#include "TerminalRun.hpp"

namespace {

// What the terminal showed of a run that must succeed.
std::string shownOnTerminal(const std::filesystem::path& scratch,
                            const std::vector<std::string>& arguments) {
    const TerminalRun run = runOnTerminal(scratch, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.shown;
    return run.shown;
}

class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override { writeFileBytes(input_, encodePng(rgbaPng(noisyImage(200, 150, 5)))); }

    ScratchDirectory scratch_;
    const std::filesystem::path input_ = scratch_ / "in.png";
    const std::filesystem::path output_ = scratch_ / "out.gif";
};

TEST_F(ProgressBar, IsDrawnOnATerminal) {
    const std::string shown =
        shownOnTerminal(scratch_.path(), {input_.string(), "-o", output_.string()});
    EXPECT_NE(shown.find("%  out.gif"), std::string::npos) << shown;
    EXPECT_NE(shown.find('\r'), std::string::npos) << shown;
}

TEST_F(ProgressBar, ShowsTheDecodingFirst) {
    const std::string shown =
        shownOnTerminal(scratch_.path(), {input_.string(), "-o", output_.string()});
    const std::size_t decoding = shown.find("decoding in.png");
    ASSERT_NE(decoding, std::string::npos) << shown;
    EXPECT_LT(decoding, shown.find("%  out.gif")) << shown;
}

TEST_F(ProgressBar, ShowsEachInputOfAnAnimationBeingDecoded) {
    writeFileBytes(scratch_ / "second.png", encodePng(rgbaPng(noisyImage(200, 150, 6))));
    const std::string shown = shownOnTerminal(
        scratch_.path(),
        {"--animate", input_.string(), (scratch_ / "second.png").string(), "-o", output_.string()});
    EXPECT_NE(shown.find("decoding in.png  1/2 files"), std::string::npos) << shown;
    EXPECT_NE(shown.find("decoding second.png  2/2 files"), std::string::npos) << shown;
}

TEST_F(ProgressBar, ShowsAnAnimationBeingOptimisedToTheEndBeforeTheExport) {
    writeFileBytes(scratch_ / "second.png", encodePng(rgbaPng(noisyImage(200, 150, 6))));
    const std::string shown = shownOnTerminal(
        scratch_.path(),
        {"--animate", input_.string(), (scratch_ / "second.png").string(), "-o", output_.string()});
    const std::size_t optimised = shown.find("100%  optimising out.gif");
    ASSERT_NE(optimised, std::string::npos) << shown;
    EXPECT_LT(shown.rfind("decoding second.png"), optimised) << shown;
    EXPECT_LT(optimised, shown.find("%  out.gif")) << shown;
}

// The filter starts frame k of n at 100 * k / n percent, truncated; every
// percentage drawn names the last frame started by then, so each frame is
// named from the first percentage drawn at or after its start. Seven frames
// start at percentages where rounding either way would name the frame
// before or after.
TEST_F(ProgressBar, NamesTheFrameStartedLastAtEveryPercentage) {
    constexpr int kFrames = 7;
    std::vector<std::string> arguments{"--animate"};
    for (int i = 0; i < kFrames; ++i) {
        const std::filesystem::path frame = scratch_ / ("frame" + std::to_string(i) + ".png");
        writeFileBytes(frame, encodePng(rgbaPng(noisyImage(40, 30, 100 + i))));
        arguments.push_back(frame.string());
    }
    arguments.insert(arguments.end(), {"-o", output_.string()});
    const std::string shown = shownOnTerminal(scratch_.path(), arguments);
    // "[###---] 42%  out.gif  frame 4/7"
    const std::string label = "%  out.gif  frame ";
    std::set<int> named;
    for (std::size_t at = shown.find(label); at != std::string::npos;
         at = shown.find(label, at + 1)) {
        const std::size_t number = shown.rfind("] ", at) + 2;
        const int percent = std::stoi(shown.substr(number, at - number));
        int started = 0;
        while (started < kFrames && 100 * started / kFrames <= percent) ++started;
        EXPECT_EQ(std::stoi(shown.substr(at + label.size())), started)
            << shown.substr(number, at + label.size() + 3 - number);
        named.insert(started);
    }
    EXPECT_EQ(named.size(), static_cast<std::size_t>(kFrames)) << shown;
}

// An input that is slow to arrive (here a FIFO whose writer waits) keeps
// the bar moving with the time spent so far.
TEST_F(ProgressBar, CountsTheTimeWhileAnInputIsDecoded) {
    const std::filesystem::path fifo = scratch_ / "slow.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const std::vector<std::uint8_t> png = readFileBytes(input_);
        std::FILE* end = std::fopen(fifo.c_str(), "wb");
        if (end == nullptr) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::fwrite(png.data(), 1, png.size(), end);
        std::fclose(end);
    });
    const std::string shown =
        shownOnTerminal(scratch_.path(), {fifo.string(), "-o", output_.string()});
    writer.join();
    const std::size_t ticking = shown.find("decoding slow.png  0.");
    ASSERT_NE(ticking, std::string::npos) << shown;
    EXPECT_EQ(shown.compare(ticking + 22, 2, " s"), 0) << shown;
    EXPECT_LT(ticking, shown.find("%  out.gif")) << shown;
}

TEST_F(ProgressBar, IsFollowedByOneSummaryLine) {
    const std::string shown =
        shownOnTerminal(scratch_.path(), {input_.string(), "-o", output_.string()});
    const std::string expected = "wrote " + output_.string() + ": 200x150 pixels, 1 frame, " +
                                 std::to_string(std::filesystem::file_size(output_)) + " bytes in ";
    const std::size_t summary = shown.find(expected);
    ASSERT_NE(summary, std::string::npos) << shown;
    // The bar is cleared before; the summary is the last line.
    EXPECT_EQ(shown.find('\n', summary), shown.size() - 1) << shown;
    EXPECT_EQ(shown.find("wrote ", summary + 1), std::string::npos) << shown;
}

TEST_F(ProgressBar, IsNotDrawnWhenQuiet) {
    const std::string shown =
        shownOnTerminal(scratch_.path(), {"--quiet", input_.string(), "-o", output_.string()});
    EXPECT_EQ(shown, "");
}

TEST_F(ProgressBar, IsNotDrawnWhenStderrIsNoTerminal) {
    const ProgramResult result =
        runProgram(scratch_.path(), {input_.string(), "-o", output_.string()});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "");
}

}  // namespace
