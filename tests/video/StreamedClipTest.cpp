// A clip streams from its source through the optimiser into the filter:
// a long clip exports within an address space that could not hold its
// frames, every frame in the GIF. A signal while a pipe is read, or while a
// clip read from a pipe is optimised, ends the export with status 128 + the
// signal, no output and nothing left in the temporary directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AddressSanitizer.hpp"
#include "GifFiles.hpp"
#include "ProgramRun.hpp"

// ThreadSanitizer, like AddressSanitizer, maps its shadow memory up front.
#if defined(__SANITIZE_THREAD__)
#define STREAMED_CLIP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STREAMED_CLIP_UNDER_SANITIZER 1
#endif
#endif
#ifdef GIFEXPORT_TEST_UNDER_ASAN
#define STREAMED_CLIP_UNDER_SANITIZER 1
#endif

namespace {

constexpr int kSignalExitBase = 128;
// Loose: a cancelled export ends within a fraction of this.
constexpr std::chrono::milliseconds kPromptly{3000};

bool succeeds(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

class StreamedClip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!succeeds("ffmpeg -version")) GTEST_SKIP() << "ffmpeg is not installed";
        std::filesystem::create_directory(temporary_);
    }

    // gifexport's temporary files go to a directory of the test's own.
    ProgramOptions withPrivateTemporaryDirectory() const {
        ProgramOptions options;
        options.environment.push_back("TMPDIR=" + temporary_.string());
        return options;
    }

    ScratchDirectory scratch_;
    const std::filesystem::path temporary_ = scratch_ / "tmp";
    const std::filesystem::path output_ = scratch_ / "out.gif";
};

#ifndef STREAMED_CLIP_UNDER_SANITIZER
// 40 s of ffmpeg's test pattern at 25 fps: 1000 frames of 320 x 180, 173 MB
// as RGB.
constexpr int kLongClipFrames = 1000;
constexpr std::uint64_t kFrameBytes = 320 * 180 * 3;
// What gifexport maps to export a short clip: its libraries and FFmpeg's,
// thread stacks and one allocator arena.
constexpr std::uint64_t kShortClipAddressSpace = std::uint64_t{256} << 20;

TEST_F(StreamedClip, LongExportsInTheMemoryOfAShortOne) {
    const std::filesystem::path clip = scratch_ / "long.avi";
    ASSERT_TRUE(
        succeeds("ffmpeg -y -f lavfi -i testsrc=size=320x180:rate=25:duration=40 "
                 "-c:v mpeg4 -q:v 4 " +
                 quoted(clip)));
    ProgramOptions options = withPrivateTemporaryDirectory();
    // Holding the frames, or the frames cut for the filter, would take more
    // than half of them beyond what a short clip needs.
    options.addressSpaceLimit = kShortClipAddressSpace + kLongClipFrames * kFrameBytes / 2;
    // One arena, so that the limit counts what is allocated rather than a
    // reserve for each thread.
    options.environment.push_back("MALLOC_ARENA_MAX=1");
    const ProgramResult result =
        runProgram(scratch_.path(), {"-q", clip.string(), "-o", output_.string()}, options);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<GifFile> gif = decodeGifFile(output_);
    ASSERT_TRUE(gif) << "giflib refused the output";
    EXPECT_EQ(gif->frames.size(), std::size_t{kLongClipFrames});
    EXPECT_EQ(directoryEntries(temporary_), std::vector<std::string>{});
}
#endif

struct SignalCase {
    const char* name;
    int signalNumber;
    // Of the y4m stream, what goes into the pipe before the signal; the
    // writer keeps the pipe open after a part, so that the reading waits.
    bool wholeStream;
};

void PrintTo(const SignalCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class SignalOnStreamedClip : public StreamedClip,
                             public ::testing::WithParamInterface<SignalCase> {};

// A grainy clip, each frame mapped anew, so that its optimisation takes
// long enough for the signal to land while it runs.
TEST_P(SignalOnStreamedClip, EndsTheExportAndLeavesNothing) {
    const SignalCase& c = GetParam();
    const std::filesystem::path stream = scratch_ / "grain.y4m";
    ASSERT_TRUE(
        succeeds("ffmpeg -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=3 "
                 "-vf noise=alls=60:allf=t -pix_fmt yuv420p " +
                 quoted(stream)));
    const std::vector<std::uint8_t> bytes = readFileBytes(stream);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ProgramOptions options = withPrivateTemporaryDirectory();
    options.standardInputDescriptor = pipeEnds[0];
    ProgramProcess process(scratch_.path(), {"-q", "-", "-o", output_.string()}, options);
    ::close(pipeEnds[0]);
    const std::size_t written = c.wholeStream ? bytes.size() : bytes.size() / 2;
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < written) {
            const ssize_t count = ::write(pipeEnds[1], bytes.data() + done, written - done);
            if (count <= 0) break;
            done += std::size_t(count);
        }
        if (c.wholeStream) ::close(pipeEnds[1]);
    });
    writer.join();
    // The rest of the stream is read, or the optimisation has begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process.sendSignal(c.signalNumber);
    const std::optional<ProgramResult> result = process.waitFor(kPromptly);
    if (!c.wholeStream) ::close(pipeEnds[1]);
    ASSERT_TRUE(result) << "the signal did not end the export";
    EXPECT_EQ(result->exitStatus, kSignalExitBase + c.signalNumber) << result->standardError;
    EXPECT_NE(result->standardError.find("nothing written"), std::string::npos)
        << result->standardError;
    EXPECT_FALSE(std::filesystem::exists(output_));
    EXPECT_EQ(directoryEntries(temporary_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalOnStreamedClip,
    ::testing::Values(SignalCase{"SigintWhileReadingAPipe", SIGINT, false},
                      SignalCase{"SigtermWhileReadingAPipe", SIGTERM, false},
                      SignalCase{"SigintWhileOptimisingAClipFromAPipe", SIGINT, true},
                      SignalCase{"SigtermWhileOptimisingAClipFromAPipe", SIGTERM, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
