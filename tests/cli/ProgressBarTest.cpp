// The progress bar (one bar through decoding, an animation's optimisation,
// then exporting) and the summary line after a successful export are drawn
// on stderr only when it is a terminal and --quiet is not given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// One drawing of the bar: "[###---] 42%  LABEL  DETAIL".
struct DrawnBar {
    int percent = 0;
    std::string label;
    std::string detail;
};

// Every bar the terminal showed, in order.
std::vector<DrawnBar> drawnBars(const std::string& shown) {
    std::vector<DrawnBar> bars;
    for (std::size_t at = shown.find("] "); at != std::string::npos;
         at = shown.find("] ", at + 1)) {
        const std::size_t sign = shown.find("%  ", at);
        const std::size_t end = shown.find_first_of("\r\n\033", at);
        if (sign == std::string::npos || sign > end) continue;
        DrawnBar bar;
        bar.percent = std::stoi(shown.substr(at + 2, sign - at - 2));
        const std::string text = shown.substr(sign + 3, end - sign - 3);
        const std::size_t gap = text.find("  ");
        bar.label = text.substr(0, gap);
        if (gap != std::string::npos) bar.detail = text.substr(gap + 2);
        bars.push_back(bar);
    }
    return bars;
}

// One bar through the stages: the percentages never fall, 100 is drawn
// only at the end of the export, and the stages come in order, each label
// starting with its stage's word.
void expectOneBarThrough(const std::vector<DrawnBar>& bars,
                         const std::vector<std::string>& stageLabels) {
    ASSERT_FALSE(bars.empty());
    std::size_t stage = 0;
    std::set<std::size_t> seen;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const DrawnBar& bar = bars[i];
        if (i > 0) {
            EXPECT_GE(bar.percent, bars[i - 1].percent)
                << bars[i - 1].label << " then " << bar.label;
        }
        if (bar.percent == 100) {
            EXPECT_EQ(bar.label, stageLabels.back());
            EXPECT_EQ(bars.back().percent, 100);
        }
        while (stage < stageLabels.size() && bar.label.rfind(stageLabels[stage], 0) != 0) ++stage;
        ASSERT_LT(stage, stageLabels.size()) << "drawn out of order: " << bar.label;
        seen.insert(stage);
    }
    EXPECT_EQ(seen.size(), stageLabels.size());
    EXPECT_EQ(bars.back().percent, 100);
    EXPECT_EQ(bars.front().label.rfind(stageLabels.front(), 0), 0u) << bars.front().label;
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

// The optimisation fills its share of the one bar to its end, which is
// where the export goes on from, short of 100 %.
TEST_F(ProgressBar, ShowsAnAnimationBeingOptimisedToTheEndBeforeTheExport) {
    writeFileBytes(scratch_ / "second.png", encodePng(rgbaPng(noisyImage(200, 150, 6))));
    const std::string shown = shownOnTerminal(
        scratch_.path(),
        {"--animate", input_.string(), (scratch_ / "second.png").string(), "-o", output_.string()});
    const std::size_t optimised = shown.rfind("%  optimising out.gif");
    ASSERT_NE(optimised, std::string::npos) << shown;
    EXPECT_LT(shown.rfind("decoding second.png"), shown.find("%  optimising out.gif")) << shown;
    EXPECT_LT(optimised, shown.find("%  out.gif")) << shown;
    const std::vector<DrawnBar> bars = drawnBars(shown);
    expectOneBarThrough(bars, {"decoding", "optimising out.gif", "out.gif"});
    int optimisedTo = -1;
    int exportFrom = -1;
    for (const DrawnBar& bar : bars) {
        if (bar.label == "optimising out.gif") optimisedTo = bar.percent;
        if (bar.label == "out.gif" && exportFrom < 0) exportFrom = bar.percent;
    }
    EXPECT_GT(optimisedTo, 0) << shown;
    EXPECT_LT(optimisedTo, 100) << shown;
    EXPECT_LE(optimisedTo, exportFrom) << shown;
}

// Frames of an animation decoded, optimised and written: the bar runs once
// from the decoding of the first input to 100 % at the end of the export,
// never back.
TEST_F(ProgressBar, RunsOnceThroughDecodingOptimisingAndWriting) {
    constexpr int kFrames = 6;
    std::vector<std::string> arguments{"--animate"};
    for (int i = 0; i < kFrames; ++i) {
        const std::filesystem::path frame = scratch_ / ("frame" + std::to_string(i) + ".png");
        writeFileBytes(frame, encodePng(rgbaPng(noisyImage(160, 120, 200 + i))));
        arguments.push_back(frame.string());
    }
    arguments.insert(arguments.end(), {"-o", output_.string()});
    const std::string shown = shownOnTerminal(scratch_.path(), arguments);
    const std::vector<DrawnBar> bars = drawnBars(shown);
    expectOneBarThrough(bars, {"decoding", "optimising out.gif", "out.gif"});
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_NE(shown.find("decoding frame" + std::to_string(i) + ".png  " +
                             std::to_string(i + 1) + "/" + std::to_string(kFrames) + " files"),
                  std::string::npos)
            << shown;
    }
}

// A clip read through FFmpeg: its frames are counted while it decodes,
// against the count its container gives, and move the bar through the
// decoding before the optimisation and the export go on from there. HD
// frames resampled as they are read make the decoding the long stage.
TEST_F(ProgressBar, CountsTheFramesOfAClipWhileItIsDecoded) {
    constexpr int kClipFrames = 50;
    const std::filesystem::path clip = scratch_ / "clip.mp4";
    const std::string make =
        "ffmpeg -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=2 "
        "-c:v libx264 -pix_fmt yuv420p '" +
        clip.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg cannot make the clip";
    const std::string shown =
        shownOnTerminal(scratch_.path(), {"--width", "160", clip.string(), "-o", output_.string()});
    const std::vector<DrawnBar> bars = drawnBars(shown);
    expectOneBarThrough(bars, {"decoding clip.mp4", "optimising out.gif", "out.gif"});
    const std::string counted = "frame ";
    int lastFrame = 0;
    int firstPercent = -1;
    int lastPercent = -1;
    for (const DrawnBar& bar : bars) {
        if (bar.label != "decoding clip.mp4") continue;
        if (firstPercent < 0) firstPercent = bar.percent;
        lastPercent = bar.percent;
        if (bar.detail.rfind(counted, 0) != 0) continue;
        const std::size_t slash = bar.detail.find('/');
        ASSERT_NE(slash, std::string::npos) << bar.detail;
        const int frame = std::stoi(bar.detail.substr(counted.size()));
        EXPECT_EQ(std::stoi(bar.detail.substr(slash + 1)), kClipFrames) << bar.detail;
        EXPECT_GE(frame, lastFrame) << bar.detail;
        EXPECT_LE(frame, kClipFrames) << bar.detail;
        lastFrame = frame;
    }
    EXPECT_GT(lastFrame, 0) << shown;
    EXPECT_GT(lastPercent, firstPercent) << shown;
}

// The filter starts frame k of n at 100 * k / n percent, truncated; every
// percentage it reports names the last frame started by then (the rule
// itself is pinned percentage by percentage in the unit tests), so each
// frame is named from the first percentage at or after its start. Seven
// frames start at percentages where rounding either way would name the
// frame before or after. The bar shows the export's percentages within its
// share of the one bar, so the frames named rise with it and every frame is
// named.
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
    // "[###---] 92%  out.gif  frame 4/7"
    const std::string label = "%  out.gif  frame ";
    std::set<int> named;
    int lastNamed = 0;
    int lastPercent = 0;
    for (std::size_t at = shown.find(label); at != std::string::npos;
         at = shown.find(label, at + 1)) {
        const std::size_t number = shown.rfind("] ", at) + 2;
        const int percent = std::stoi(shown.substr(number, at - number));
        const int frame = std::stoi(shown.substr(at + label.size()));
        EXPECT_EQ(shown.compare(shown.find('/', at + label.size()), 2, "/7"), 0);
        EXPECT_GE(frame, lastNamed) << shown.substr(number, at + label.size() + 3 - number);
        EXPECT_GE(percent, lastPercent);
        EXPECT_GE(frame, 1);
        EXPECT_LE(frame, kFrames);
        lastNamed = frame;
        lastPercent = percent;
        named.insert(frame);
    }
    EXPECT_EQ(named.size(), static_cast<std::size_t>(kFrames)) << shown;
    EXPECT_EQ(lastNamed, kFrames) << shown;
    EXPECT_EQ(lastPercent, 100) << shown;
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
