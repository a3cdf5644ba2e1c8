// The optimiser holds the screen about twice, however few of its pixels the
// frames change: a large screen with tiny changes is optimised in a
// child process whose address space allows the input and a few bytes for
// each screen pixel, where a canvas of the screen takes four.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <vector>

#include "AddressSanitizer.hpp"
#include "AnimationOptimizer.hpp"

// ThreadSanitizer, like AddressSanitizer, maps its shadow memory up front.
#if defined(__SANITIZE_THREAD__)
#define OPTIMIZER_MEMORY_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OPTIMIZER_MEMORY_UNDER_SANITIZER 1
#endif
#endif
#ifdef GIFEXPORT_TEST_UNDER_ASAN
#define OPTIMIZER_MEMORY_UNDER_SANITIZER 1
#endif

namespace {

#ifndef OPTIMIZER_MEMORY_UNDER_SANITIZER
// 16 million pixels: 64 MiB a canvas.
constexpr host::Size kScreen{4096, 4096};
// Bytes for each screen pixel beyond the input: the screen as composited and
// as cut into frames, the first frame as the filter gets it and its indices
// (about 11 in all). The optimiser once held a dozen canvases, 43 bytes a
// pixel.
constexpr std::uint64_t kBytesPerScreenPixel = 16;
// Thread stacks and the quantiser's tables.
constexpr std::uint64_t kFixedHeadroom = std::uint64_t{64} << 20;

enum class Outcome : int { Optimized, OutOfMemory, WrongFrames };

std::uint64_t mappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return std::uint64_t{pages} * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

host::MaskedBitmap solid(host::Size size, std::uint8_t red) {
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            row[3 * x] = red;
            row[3 * x + 1] = 40;
            row[3 * x + 2] = 80;
        }
    }
    return host::MaskedBitmap(std::move(bitmap));
}

Outcome optimizeWithinLimit() {
    std::vector<animation::InputFrame> frames;
    frames.push_back({solid(kScreen, 20), {0, 0}, 10, host::kDisposalNotSpecified, true});
    frames.push_back({solid({1, 1}, 200), {100, 100}, 10, host::kDisposalNotSpecified, false});
    frames.push_back({solid({1, 1}, 250), {4000, 4000}, 10, host::kDisposalNotSpecified, false});
    const std::uint64_t screenPixels = std::uint64_t(kScreen.width) * std::uint64_t(kScreen.height);
    const rlim_t limit = mappedBytes() + kBytesPerScreenPixel * screenPixels + kFixedHeadroom;
    // One allocator arena for all threads, so that the address space counts
    // what is allocated rather than a reserve for each thread.
    ::mallopt(M_ARENA_MAX, 1);
    const rlimit addressSpace{limit, limit};
    ::setrlimit(RLIMIT_AS, &addressSpace);
    try {
        const host::HostAnimation animation = animation::optimizeAnimation(frames, kScreen, 0);
        if (animation.frames.size() != 3) return Outcome::WrongFrames;
        const host::Size last = animation.frames.back().bitmap.sizePixels();
        const bool tiny = last.width == 1 && last.height == 1;
        return tiny ? Outcome::Optimized : Outcome::WrongFrames;
    } catch (const std::bad_alloc&) {
        return Outcome::OutOfMemory;
    }
}

#endif

TEST(OptimizerMemory, HoldsALargeScreenOfTinyChangesInAFewBytesAPixel) {
#ifdef OPTIMIZER_MEMORY_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer reserves terabytes of shadow memory up front";
#else
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        const int outcome = static_cast<int>(optimizeWithinLimit());
        const bool written = ::write(channel[1], &outcome, sizeof outcome) == sizeof outcome;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    int outcome = static_cast<int>(Outcome::OutOfMemory);
    const bool received = ::read(channel[0], &outcome, sizeof outcome) == sizeof outcome;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(received) << "the child ended with status " << status;
    EXPECT_EQ(outcome, static_cast<int>(Outcome::Optimized));
#endif
}

}  // namespace
