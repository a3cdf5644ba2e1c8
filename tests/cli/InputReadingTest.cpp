// Inputs are judged by their first bytes before the rest is read: endless
// or huge inputs of no known format, and headers claiming more pixels than
// the budget, fail at once with little memory, from files, devices and
// pipes alike. A signal while the program waits for input ends it with
// 128 plus the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Far below what reading a whole endless input or decoding a claimed size
// takes (gigabytes), above what the program needs to start and read 16 MiB
// even under a sanitizer.
constexpr std::uint64_t kLittleMemory = 256ull << 20;
constexpr std::uint64_t kThreeGibibytes = 3ull << 30;
// Only a guard against a program that never stops reading.
constexpr std::chrono::seconds kWriterGivesUpAfter{30};
// How long the program is left waiting for input before the signal.
constexpr std::chrono::milliseconds kWaitBeforeSignal{200};

void putBigEndian(Bytes& bytes, std::uint32_t value, int byteCount) {
    for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A PNG signature and header chunk, nothing after it.
Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    putBigEndian(bytes, width, 4);
    putBigEndian(bytes, height, 4);
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    const std::size_t typeOffset = 12;
    putBigEndian(bytes,
                 static_cast<std::uint32_t>(::crc32(0, bytes.data() + typeOffset,
                                                    static_cast<uInt>(bytes.size() - typeOffset))),
                 4);
    return bytes;
}

// A JPEG start, a comment segment, and a baseline frame header of three
// components.
Bytes jpegHeader(std::uint16_t width, std::uint16_t height) {
    Bytes bytes = {0xFF, 0xD8, 0xFF, 0xFE, 0, 6, 'n', 'o', 't', 'e', 0xFF, 0xC0, 0, 17, 8};
    putBigEndian(bytes, height, 2);
    putBigEndian(bytes, width, 2);
    bytes.insert(bytes.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    return bytes;
}

// A GIF signature and logical screen descriptor without a colour table.
Bytes gifHeader(std::uint16_t width, std::uint16_t height) {
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a'};
    bytes.insert(
        bytes.end(),
        {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
         static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0, 0, 0});
    return bytes;
}

// The bytes, then zeros up to three gibibytes, as a sparse file.
std::filesystem::path sparseFile(const std::filesystem::path& path, const Bytes& start) {
    writeFileBytes(path, start);
    std::filesystem::resize_file(path, kThreeGibibytes);
    return path;
}

// The writing end of a FIFO, served by a thread: it writes the bytes once
// the program opens the FIFO, then streams zeros until the program stops
// reading, or keeps the FIFO open without writing until it is destroyed.
class FifoWriter {
public:
    enum class After { StayOpenSilently, StreamZeros };

    FifoWriter(std::filesystem::path path, Bytes start, After after) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        thread_ = std::thread([this, start = std::move(start), after] { serve(start, after); });
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    ~FifoWriter() {
        finished_ = true;
        // Opening the reading end frees a writer still waiting for a reader;
        // draining it frees one blocked on a full FIFO whose program is gone
        // (the open reader keeps that write from failing).
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0) {
            std::vector<char> sink(std::size_t{1} << 16);
            while (!done_) {
                if (::read(reader, sink.data(), sink.size()) <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        }
        thread_.join();
        if (reader >= 0) ::close(reader);
    }

    const std::filesystem::path& path() const { return path_; }
    // Whether the program has opened the FIFO and taken the first bytes.
    bool started() const { return started_; }

private:
    void serve(const Bytes& start, After after) {
        const int descriptor = ::open(path_.c_str(), O_WRONLY);
        if (descriptor < 0) {
            done_ = true;
            return;
        }
        const bool wrote = start.empty() || ::write(descriptor, start.data(), start.size()) ==
                                                static_cast<ssize_t>(start.size());
        started_ = true;
        const auto giveUp = std::chrono::steady_clock::now() + kWriterGivesUpAfter;
        const Bytes zeros(1 << 16, 0);
        while (wrote && !finished_ && std::chrono::steady_clock::now() < giveUp) {
            if (after == After::StayOpenSilently) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else if (::write(descriptor, zeros.data(), zeros.size()) < 0) {
                break;  // the program closed its end
            }
        }
        ::close(descriptor);
        done_ = true;
    }

    std::filesystem::path path_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
};

class InputReading : public ::testing::Test {
protected:
    // A write to a FIFO whose reader is gone fails instead of ending the
    // test program.
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }

    ProgramResult exportFrom(const std::filesystem::path& input) {
        std::filesystem::create_directory(outputs_);
        return runProgram(scratch_.path(), {input.string(), "-o", (outputs_ / "out.gif").string()});
    }

    ScratchDirectory scratch_;
    const std::filesystem::path outputs_ = scratch_ / "outputs";
};

::testing::AssertionResult failedFastWith(const ProgramResult& result, const std::string& reason) {
    if (result.exitStatus != 2) {
        return ::testing::AssertionFailure()
               << "exit status " << result.exitStatus << ", signal " << result.terminatingSignal
               << ": " << result.standardError;
    }
    if (result.standardError.find(reason) == std::string::npos) {
        return ::testing::AssertionFailure()
               << "no \"" << reason << "\" in " << result.standardError;
    }
    if (result.peakResidentBytes > kLittleMemory) {
        return ::testing::AssertionFailure()
               << "peak memory " << (result.peakResidentBytes >> 20) << " MiB";
    }
    return ::testing::AssertionSuccess();
}

enum class Delivery { SparseFile, FifoThenSilence, FifoThenZeros, DevZero };

struct HostileStart {
    const char* name;
    Bytes start;
    Delivery delivery;
    const char* reason;
};

class HostileStartTest : public InputReading, public ::testing::WithParamInterface<HostileStart> {};

TEST_P(HostileStartTest, FailsAtOnceWithLittleMemory) {
    const HostileStart& input = GetParam();
    std::optional<FifoWriter> writer;
    std::filesystem::path path = "/dev/zero";
    if (input.delivery == Delivery::SparseFile) {
        path = sparseFile(scratch_ / "input", input.start);
    } else if (input.delivery != Delivery::DevZero) {
        writer.emplace(scratch_ / "input", input.start,
                       input.delivery == Delivery::FifoThenZeros
                           ? FifoWriter::After::StreamZeros
                           : FifoWriter::After::StayOpenSilently);
        path = writer->path();
    }

    const ProgramResult result = exportFrom(path);

    EXPECT_TRUE(failedFastWith(result, input.reason));
    EXPECT_TRUE(directoryEntries(outputs_).empty());
}

constexpr const char* kUnsupported = "unsupported format";
constexpr const char* kOverBudget = "pixel budget";

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileStartTest,
    ::testing::Values(HostileStart{"DevZero", {}, Delivery::DevZero, kUnsupported},
                      HostileStart{"SparseZeros", {}, Delivery::SparseFile, kUnsupported},
                      HostileStart{"FifoOfZeros", {0}, Delivery::FifoThenZeros, kUnsupported},
                      HostileStart{"PngClaimingTooMuchBeforeZeros", pngHeader(20000, 20000),
                                   Delivery::SparseFile, kOverBudget},
                      HostileStart{"PngClaimingTooMuchThroughAFifo", pngHeader(20000, 20000),
                                   Delivery::FifoThenSilence, kOverBudget},
                      HostileStart{"JpegClaimingTooMuchBeforeZeros", jpegHeader(65000, 65000),
                                   Delivery::SparseFile, kOverBudget},
                      HostileStart{"JpegClaimingTooMuchThroughAFifo", jpegHeader(65000, 65000),
                                   Delivery::FifoThenSilence, kOverBudget},
                      HostileStart{"GifClaimingTooMuchBeforeZeros", gifHeader(65535, 65535),
                                   Delivery::SparseFile, kOverBudget},
                      HostileStart{"GifClaimingTooMuchThroughAFifo", gifHeader(65535, 65535),
                                   Delivery::FifoThenSilence, kOverBudget},
                      // Within the budget, but longer than a 1x1 image can be.
                      HostileStart{"PngOfOnePixelBeforeZeros", pngHeader(1, 1),
                                   Delivery::SparseFile, "larger than an image of 1 x 1 pixels"},
                      HostileStart{"PngOfOnePixelThenEndlessZeros", pngHeader(1, 1),
                                   Delivery::FifoThenZeros,
                                   "larger than an image of 1 x 1 pixels"}),
    [](const auto& info) { return std::string(info.param.name); });

// A y4m stream of 64 x 48 frames (4:2:0), the header and `frames` grey
// frames: more than the bytes read to recognise a format, so that FFmpeg's
// demuxer is the one waiting for the rest.
Bytes y4mStart(int frames) {
    const std::string header = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg\n";
    Bytes bytes(header.begin(), header.end());
    const std::string frameMagic = "FRAME\n";
    constexpr std::size_t kFrameBytes = 64 * 48 * 3 / 2;
    for (int i = 0; i < frames; ++i) {
        bytes.insert(bytes.end(), frameMagic.begin(), frameMagic.end());
        bytes.insert(bytes.end(), kFrameBytes, 0x80);
    }
    return bytes;
}

struct SignalWhileReading {
    const char* name;
    int signalNumber;
    Bytes start;
    FifoWriter::After after;
};

class SignalWhileReadingTest : public InputReading,
                               public ::testing::WithParamInterface<SignalWhileReading> {};

TEST_P(SignalWhileReadingTest, EndsWithTheSignalsStatusAndNoFile) {
    const SignalWhileReading& run = GetParam();
    FifoWriter writer(scratch_ / "input", run.start, run.after);
    std::filesystem::create_directory(outputs_);
    ProgramProcess process(scratch_.path(),
                           {writer.path().string(), "-o", (outputs_ / "out.gif").string()});
    const auto deadline = std::chrono::steady_clock::now() + kWriterGivesUpAfter;
    while (!writer.started() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(writer.started()) << "the program never opened its input";
    std::this_thread::sleep_for(kWaitBeforeSignal);
    process.sendSignal(run.signalNumber);
    const ProgramResult result = process.wait();

    EXPECT_EQ(result.exitStatus, 128 + run.signalNumber)
        << "signal " << result.terminatingSignal << ": " << result.standardError;
    EXPECT_NE(result.standardError.find("cancelled"), std::string::npos) << result.standardError;
    EXPECT_TRUE(directoryEntries(outputs_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalWhileReadingTest,
    ::testing::Values(
        SignalWhileReading{
            "SigintBeforeTheFirstByte", SIGINT, {}, FifoWriter::After::StayOpenSilently},
        SignalWhileReading{
            "SigtermBeforeTheFirstByte", SIGTERM, {}, FifoWriter::After::StayOpenSilently},
        SignalWhileReading{"SigintAfterTheHeader", SIGINT, gifHeader(2, 2),
                           FifoWriter::After::StayOpenSilently},
        SignalWhileReading{"SigtermWhileZerosStream", SIGTERM, gifHeader(2, 2),
                           FifoWriter::After::StreamZeros},
        SignalWhileReading{"SigintWhileZerosStream", SIGINT, gifHeader(2, 2),
                           FifoWriter::After::StreamZeros},
        SignalWhileReading{
            "SighupBeforeTheFirstByte", SIGHUP, {}, FifoWriter::After::StayOpenSilently},
        SignalWhileReading{"SigquitWhileZerosStream", SIGQUIT, gifHeader(2, 2),
                           FifoWriter::After::StreamZeros},
        SignalWhileReading{"SigintWithinAY4mStream", SIGINT, y4mStart(2),
                           FifoWriter::After::StayOpenSilently},
        SignalWhileReading{"SigtermWithinAY4mStream", SIGTERM, y4mStart(2),
                           FifoWriter::After::StayOpenSilently}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
