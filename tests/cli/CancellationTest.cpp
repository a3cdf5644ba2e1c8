// SIGINT, SIGTERM, SIGHUP and SIGQUIT during an export cancel it through the
// progress callback: status 128 + the signal and no file, neither the
// destination nor a temporary one, also for every worker of a batch. They
// stop an animation's optimisation too (also a video clip's), before the
// filter begins. They end at once an export waiting for a FIFO's reader, in a
// batch as well, and one blocked on a stalled pipe, saying what the pipe took.
// A signal ignored when the program starts (nohup) stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"
#include "TerminalRun.hpp"

namespace {

constexpr int kSignalExitBase = 128;
// Loose: an export the signal cancels ends within a fraction of this, one it
// does not reach waits for a reader that never comes.
constexpr std::chrono::milliseconds kPromptly{3000};
// How long an export that is not cancelled is given to show that it goes on.
constexpr std::chrono::milliseconds kUntilTheOutputIsOpened{500};
// Only a guard: the program reaches its FIFO in milliseconds on a quiet
// machine, but a suite run on a loaded one has taken many times that.
constexpr std::chrono::seconds kUntilTheReaderIsAwaited{60};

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

std::string firstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Whether the signal is in one of the masks /proc shows for the process:
// "SigCgt" (caught) or "SigIgn" (ignored).
bool inSignalMask(pid_t pid, const std::string& mask, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string field = mask + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size(), field) != 0) continue;
        const unsigned long long signals = std::stoull(line.substr(field.size()), nullptr, 16);
        return ((signals >> (signalNumber - 1)) & 1U) != 0;
    }
    return false;
}

// Whether one of the process's threads sleeps between its tries to open a
// FIFO that has no reader yet: in clock_nanosleep, as the standard library's
// sleeps are. Sanitizers' own threads sleep in nanosleep, and do not count.
bool awaitsAReader(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::string sleeping = std::to_string(SYS_clock_nanosleep) + " ";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (firstLine(task.path() / "wchan") == "hrtimer_nanosleep" &&
            firstLine(task.path() / "syscall").compare(0, sleeping.size(), sleeping) == 0) {
            return true;
        }
    }
    return false;
}

enum class Disposition { handled, ignored };

// Waits until the export sleeps waiting for its FIFO's reader with the
// signal handled (or ignored, as it was started): a fixed pause was not
// always enough on a loaded machine, and a signal that came before the
// handler ended the program as the default action does.
void waitUntilTheReaderIsAwaited(const ProgramProcess& process, int signalNumber,
                                 Disposition disposition) {
    const std::string mask = disposition == Disposition::handled ? "SigCgt" : "SigIgn";
    const auto deadline = std::chrono::steady_clock::now() + kUntilTheReaderIsAwaited;
    while (!(awaitsAReader(process.pid()) && inSignalMask(process.pid(), mask, signalNumber)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool isFifo(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Everything the read end holds once the writer has gone.
std::vector<std::uint8_t> drain(int readEnd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (ssize_t count; (count = ::read(readEnd, chunk, sizeof chunk)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return bytes;
}

// The program's end after the signal, within kPromptly; an export the signal
// did not reach gets a reader of its FIFO, so that the test ends either way.
std::optional<ProgramResult> endAfterSignal(ProgramProcess& process, int signalNumber,
                                            const std::filesystem::path& fifo) {
    process.sendSignal(signalNumber);
    std::optional<ProgramResult> result = process.waitFor(kPromptly);
    if (!result) {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        process.wait();
        ::close(reader);
    }
    return result;
}

class CancellingSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override { std::filesystem::create_directory(outputs_); }

    std::filesystem::path largeInput(const std::string& name, std::uint32_t seed,
                                     int side = 3000) const {
        std::filesystem::path input = scratch_ / name;
        writeFileBytes(input, encodePng(rgbaPng(noisyImage(side, side, seed)), 1));
        return input;
    }

    std::filesystem::path smallInput() const {
        std::filesystem::path input = scratch_ / "small.png";
        writeFileBytes(input, encodePng(rgbaPng(noisyImage(16, 16, 3))));
        return input;
    }

    // Cancelled promptly, saying what it left, the FIFO as it was.
    void expectCancelledWhileWaiting(const std::optional<ProgramResult>& result,
                                     const std::filesystem::path& fifo,
                                     const std::vector<std::string>& said) const {
        ASSERT_TRUE(result) << "still waiting for a reader " << kPromptly.count()
                            << " ms after the signal";
        EXPECT_EQ(result->exitStatus, kSignalExitBase + GetParam().signalNumber)
            << result->standardError;
        for (const std::string& words : said) {
            EXPECT_NE(result->standardError.find(words), std::string::npos)
                << result->standardError;
        }
        EXPECT_EQ(result->standardError.find("Interrupted"), std::string::npos)
            << result->standardError;
        EXPECT_TRUE(isFifo(fifo));
        EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{fifo.filename().string()});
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

TEST_P(CancellingSignal, WhileWaitingForTheReaderOfAFifoEndsAtOnce) {
    const std::filesystem::path fifo = outputs_ / "pipe.gif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ProgramProcess process(scratch_.path(), {smallInput().string(), "-o", fifo.string()});
    waitUntilTheReaderIsAwaited(process, GetParam().signalNumber, Disposition::handled);
    expectCancelledWhileWaiting(endAfterSignal(process, GetParam().signalNumber, fifo), fifo,
                                {"pipe.gif: cancelled", "nothing written"});
}

TEST_P(CancellingSignal, WhileABatchWaitsForTheReaderOfAFifoEndsAtOnce) {
    const std::filesystem::path fifo = outputs_ / "small.gif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ProgramProcess process(scratch_.path(),
                           {"--batch", smallInput().string(), "-o", outputs_.string()});
    waitUntilTheReaderIsAwaited(process, GetParam().signalNumber, Disposition::handled);
    expectCancelledWhileWaiting(endAfterSignal(process, GetParam().signalNumber, fifo), fifo,
                                {"cancelled; 0 of 1 files were exported"});
}

// A reader that stops reading: the pipe fills and the write waits. The
// signal ends it at once, and the message says how many bytes went out,
// which are those the pipe holds: the start of the GIF.
TEST_P(CancellingSignal, OnAStalledPipeEndsAtOnceAndSaysWhatWentOut) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    ProgramOptions options;
    options.standardOutputDescriptor = ends[1];
    ProgramProcess process(scratch_.path(), {largeInput("large.png", 5, 1500).string(), "-o", "-"},
                           options);
    ::close(ends[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int queued = 0;
    while ((::ioctl(ends[0], FIONREAD, &queued) != 0 || queued + PIPE_BUF < capacity) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(queued + PIPE_BUF, capacity) << "the pipe never filled";
    process.sendSignal(GetParam().signalNumber);
    std::optional<ProgramResult> result = process.waitFor(kPromptly);
    const std::vector<std::uint8_t> left = drain(ends[0]);
    ::close(ends[0]);
    if (!result) result = process.wait();
    EXPECT_EQ(result->exitStatus, kSignalExitBase + GetParam().signalNumber)
        << result->standardError;
    const std::string said = "standard output: cancelled after ";
    const std::size_t count = result->standardError.find(said);
    ASSERT_NE(count, std::string::npos) << result->standardError;
    EXPECT_EQ(std::stoul(result->standardError.substr(count + said.size())), left.size())
        << result->standardError;
    EXPECT_EQ(result->standardError.find("nothing written"), std::string::npos)
        << result->standardError;
    ASSERT_GE(left.size(), 3u);
    EXPECT_EQ(std::string(left.begin(), left.begin() + 3), "GIF");
}

// Started with the signal ignored, as nohup starts a program for SIGHUP and
// a shell without job control its background jobs for SIGINT and SIGQUIT:
// the signal changes nothing, and the export waits on for its reader.
TEST_P(CancellingSignal, IgnoredWhenTheProgramStartedStaysIgnored) {
    const std::filesystem::path fifo = outputs_ / "pipe.gif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ProgramOptions options;
    options.ignoredSignals = {GetParam().signalNumber};
    ProgramProcess process(scratch_.path(), {smallInput().string(), "-o", fifo.string()}, options);
    waitUntilTheReaderIsAwaited(process, GetParam().signalNumber, Disposition::ignored);
    process.sendSignal(GetParam().signalNumber);
    const std::optional<ProgramResult> early = process.waitFor(kUntilTheOutputIsOpened);
    EXPECT_FALSE(early) << "ended by an ignored signal: " << early->exitStatus << " "
                        << early->standardError;
    if (early) return;
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<std::uint8_t> written = drain(reader);
    ::close(reader);
    const ProgramResult result = process.wait();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGif(written);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames.size(), 1u);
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
