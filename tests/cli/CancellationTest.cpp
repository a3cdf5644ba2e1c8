// SIGINT, SIGTERM, SIGHUP and SIGQUIT during an export cancel it through the
// progress callback: status 128 + the signal and no file, neither the
// destination nor a temporary one, also for every worker of a batch. They
// stop an animation's optimisation too (also a video clip's), before the
// filter begins.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"
#include "TerminalRun.hpp"

namespace {

constexpr int kSignalExitBase = 128;

struct SignalCase {
    const char* name;
    int signalNumber;
};

void PrintTo(const SignalCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Waits until `count` files are being written in the directory: the
// temporary files appear once the pictures are imported and the filter
// starts writing.
bool waitForEntries(const std::filesystem::path& directory, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (directoryEntries(directory).size() < count &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return directoryEntries(directory).size() >= count;
}

class CancellingSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override { std::filesystem::create_directory(outputs_); }

    std::filesystem::path largeInput(const std::string& name, std::uint32_t seed) const {
        std::filesystem::path input = scratch_ / name;
        writeFileBytes(input, encodePng(rgbaPng(noisyImage(3000, 3000, seed)), 1));
        return input;
    }

    void expectCancelled(ProgramProcess& process) const {
        process.sendSignal(GetParam().signalNumber);
        const ProgramResult result = process.wait();
        EXPECT_EQ(result.exitStatus, kSignalExitBase + GetParam().signalNumber)
            << result.standardError;
        EXPECT_NE(result.standardError.find("cancelled"), std::string::npos)
            << result.standardError;
        EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{});
    }

    ScratchDirectory scratch_;
    const std::filesystem::path outputs_ = scratch_ / "outputs";
};

TEST_P(CancellingSignal, DuringALargeExportRemovesThePartialFile) {
    const std::filesystem::path input = largeInput("large.png", 11);
    ProgramProcess process(scratch_.path(),
                           {input.string(), "-o", (outputs_ / "out.gif").string()});
    ASSERT_TRUE(waitForEntries(outputs_, 1)) << "the export never started writing";
    expectCancelled(process);
}

TEST_P(CancellingSignal, DuringABatchRemovesEveryWorkersTemporaryFile) {
    constexpr std::size_t kWorkers = 3;
    std::vector<std::string> arguments{"--batch", "-j", std::to_string(kWorkers)};
    for (std::uint32_t i = 0; i < kWorkers; ++i) {
        arguments.push_back(largeInput("large" + std::to_string(i) + ".png", 20 + i).string());
    }
    arguments.insert(arguments.end(), {"-o", outputs_.string()});
    ProgramProcess process(scratch_.path(), arguments);
    ASSERT_TRUE(waitForEntries(outputs_, kWorkers)) << "the workers never started writing";
    expectCancelled(process);
}

// Two grainy full-screen frames taking turns: every frame is mapped anew,
// which takes long enough after the first frame that the signal lands
// while the optimiser works.
TEST_P(CancellingSignal, DuringTheOptimisationOfAnAnimationWritesNothing) {
    constexpr std::uint32_t kFrames = 48;
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    std::vector<std::string> arguments{"--animate"};
    for (std::uint32_t seed = 0; seed < 2; ++seed) {
        writeFileBytes(scratch_ / ("frame" + std::to_string(seed) + ".png"),
                       encodePng(rgbaPng(noisyImage(kWidth, kHeight, seed)), 1));
    }
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        arguments.push_back((scratch_ / ("frame" + std::to_string(i % 2) + ".png")).string());
    }
    arguments.insert(arguments.end(), {"-o", (outputs_ / "out.gif").string()});
    const TerminalRun run = runOnTerminal(
        scratch_.path(), arguments, SignalOnText{"optimising out.gif", GetParam().signalNumber});
    EXPECT_EQ(run.exitStatus, kSignalExitBase + GetParam().signalNumber) << run.shown;
    EXPECT_NE(run.shown.find("cancelled, nothing written"), std::string::npos) << run.shown;
    // The filter's own bar never started.
    EXPECT_EQ(run.shown.find("%  out.gif"), std::string::npos) << run.shown;
    EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{});
}

// A grainy clip read through FFmpeg: its optimisation is cancelled the same
// way, and nothing is left of it.
TEST_P(CancellingSignal, DuringTheOptimisationOfAClipWritesNothing) {
    const std::filesystem::path clip = scratch_ / "grain.y4m";
    const std::string make =
        "ffmpeg -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=2 "
        "-vf noise=alls=60:allf=t -pix_fmt yuv420p '" +
        clip.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg cannot make the clip";
    const TerminalRun run =
        runOnTerminal(scratch_.path(), {clip.string(), "-o", (outputs_ / "out.gif").string()},
                      SignalOnText{"optimising out.gif", GetParam().signalNumber});
    EXPECT_EQ(run.exitStatus, kSignalExitBase + GetParam().signalNumber) << run.shown;
    EXPECT_NE(run.shown.find("cancelled, nothing written"), std::string::npos) << run.shown;
    EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, CancellingSignal,
                         ::testing::Values(SignalCase{"Sigint", SIGINT},
                                           SignalCase{"Sigterm", SIGTERM},
                                           SignalCase{"Sighup", SIGHUP},
                                           SignalCase{"Sigquit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
