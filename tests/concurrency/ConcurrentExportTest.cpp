// The module keeps no state between calls, so exports of different graphics
// on many threads at once must give exactly the files they give one at a
// time, and those files must decode with giflib.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "GifFilterContract.hpp"
#include "GiflibMemoryDecoder.hpp"
#include "LoadedModule.hpp"
#include "MemoryOutputStream.hpp"

namespace {

// Seeds run from 0 to 23, and each seed gives one case and later one thread. The three kinds of
// graphic therefore get eight exports each.
constexpr std::size_t kExportsAtOnce = 24;

// What one export needs and what it wrote.
struct ExportCase {
    host::HostGraphic graphic;
    bool interlaced = false;
    // The number of images giflib must find in the file. It stays 1 for a still graphic and is set
    // to 3 for an animation.
    std::size_t frameCount = 1;
};

struct ExportResult {
    bool written = false;
    std::vector<std::uint8_t> bytes;
    std::uint32_t progressCalls = 0;
};

// callerData must point to a std::uint32_t. exportOne passes the counter of its own result, so no
// two threads increment the same one and a plain integer is enough.
bool countProgress(void* callerData, std::uint32_t) {
    ++*static_cast<std::uint32_t*>(callerData);
    return false;
}

// A photo-like field of far more than 256 colours, different for each seed,
// so that every export runs the quantiser and ditherer.
host::HostBitmap photoLike(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    host::HostBitmap bitmap({width, height}, host::PixelFormat::Rgb24);
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same noise on every call. The
    // test depends on this, because it builds its graphics twice and compares the files byte for
    // byte.
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The sum can pass 255 and the cast then wraps it. With width 60 and x = 59 the ramp
            // gives 250, and a noise part of 15 makes 265, stored as 9.
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width + (noise >> 28));
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height + seed * 13);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y + seed * 29) ^ (noise >> 26));
        }
    }
    return bitmap;
}

// Sets the bits outside a circle around the centre and leaves the others as the new bitmap holds
// them. Distances are doubled to stay in integers: for 40 by 30 the limit is 1200, so the corner
// (0, 0) with 1600 + 900 = 2500 is set. In the middle row x = 2 gives 36 * 36 = 1296 and is set,
// while x = 3 gives 1156 and is not.
host::HostBitmap circleMask(std::int32_t width, std::int32_t height) {
    host::HostBitmap mask({width, height}, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = mask.mutableRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t dx = 2 * x - width;
            const std::int32_t dy = 2 * y - height;
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            if (dx * dx + dy * dy > width * height) row[x / 8] |= 0x80 >> (x % 8);
        }
    }
    return mask;
}

// The frames grow from 40 by 30 to 50 by 36 while they move right and down. The last one starts at
// (14, 10) and ends at (64, 46), so each frame lies inside the 90 by 70 display. Each also takes
// its own seed and disposal value, so that no two frames are alike.
host::HostAnimation animation(std::uint32_t seed) {
    host::HostAnimation result;
    result.displaySize = {90, 70};
    result.loopCount = static_cast<std::uint16_t>(seed % 4);
    for (std::int32_t i = 0; i < 3; ++i) {
        host::AnimationFrame frame;
        frame.bitmap = host::MaskedBitmap(photoLike(40 + 5 * i, 30 + 3 * i, seed + i),
                                          circleMask(40 + 5 * i, 30 + 3 * i));
        frame.position = {7 * i, 5 * i};
        frame.waitTime = 5 + i;
        frame.disposal = i % 4;
        result.frames.push_back(std::move(frame));
    }
    return result;
}

// Builds equal graphics on each call but shares no objects between calls, so the sequential and
// the concurrent runs start from separate, identical inputs.
std::vector<ExportCase> differentGraphics() {
    std::vector<ExportCase> cases;
    for (std::uint32_t seed = 0; seed < kExportsAtOnce; ++seed) {
        ExportCase exportCase;
        const std::int32_t width = 60 + static_cast<std::int32_t>(seed) * 3;
        const std::int32_t height = 40 + static_cast<std::int32_t>(seed % 5) * 7;
        switch (seed % 3) {
            case 0:
                exportCase.graphic = host::HostGraphic(photoLike(width, height, seed));
                break;
            case 1:
                exportCase.graphic = host::HostGraphic(
                    host::MaskedBitmap(photoLike(width, height, seed), circleMask(width, height)));
                break;
            default:
                exportCase.graphic = host::HostGraphic(animation(seed));
                exportCase.frameCount = 3;
                break;
        }
        // The kind follows seed % 3 and interlacing follows seed % 2, so each kind occurs both
        // ways: seed 0 is a plain still image and seed 3 an interlaced one.
        exportCase.interlaced = seed % 2 == 1;
        cases.push_back(std::move(exportCase));
    }
    return cases;
}

class ConcurrentExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.isLoaded()) << LoadedModule::lastError();
        graphicExport_ = module_.resolve<GraphicExportFunction>("GraphicExport");
        ASSERT_NE(graphicExport_, nullptr);
    }

    // Each export has its own stream, option store and graphic: what a host
    // hands to calls on different threads.
    ExportResult exportOne(ExportCase& exportCase) const {
        ExportResult result;
        host::FilterData filterData{{gifoptions::kInterlacedKey, exportCase.interlaced ? 1 : 0}};
        // The store is given the address of filterData, which therefore has to be declared before
        // it and stay alive during the export.
        host::FilterOptionStore store("", &filterData);
        host::MemoryOutputStream stream;
        result.written = graphicExport_(stream, exportCase.graphic, &countProgress,
                                        &result.progressCalls, &store);
        result.bytes = stream.bytes();
        return result;
    }

    LoadedModule module_;
    GraphicExportFunction graphicExport_ = nullptr;
};

// Images giflib finds in the file, or -1 when it cannot read it.
int giflibImageCount(const std::vector<std::uint8_t>& bytes) {
    const testsupport::GifFileHandle gif = testsupport::slurpGif(bytes);
    // -1 equals no expected frame count, so an unreadable file fails the comparison instead of
    // dereferencing null.
    return gif ? gif->ImageCount : -1;
}

TEST_F(ConcurrentExport, ManyAtOnceGiveTheFilesOfOneAtATime) {
    std::vector<ExportCase> sequentialCases = differentGraphics();
    std::vector<ExportResult> sequential;
    for (ExportCase& exportCase : sequentialCases) sequential.push_back(exportOne(exportCase));

    std::vector<ExportCase> concurrentCases = differentGraphics();
    // Sized in advance, so that each thread assigns only its own element and the vector never
    // reallocates while threads write to it.
    std::vector<ExportResult> concurrent(concurrentCases.size());
    // Must equal the number of threads started: each one takes off 1 and spins until the count is
    // 0.
    std::atomic<std::size_t> waiting{concurrentCases.size()};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < concurrentCases.size(); ++i) {
        // The index is captured by value because the loop goes on changing i while the thread
        // runs.
        threads.emplace_back([&, i] {
            // All threads start their export together.
            --waiting;
            while (waiting.load() != 0) std::this_thread::yield();
            concurrent[i] = exportOne(concurrentCases[i]);
        });
    }
    // The results may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& thread : threads) thread.join();

    for (std::size_t i = 0; i < sequential.size(); ++i) {
        SCOPED_TRACE("export " + std::to_string(i));
        ASSERT_TRUE(sequential[i].written);
        EXPECT_EQ(giflibImageCount(sequential[i].bytes),
                  static_cast<int>(sequentialCases[i].frameCount));
        EXPECT_TRUE(concurrent[i].written);
        // Only the sequential file is decoded. Equal bytes carry that result over to the
        // concurrent one.
        EXPECT_EQ(concurrent[i].bytes, sequential[i].bytes);
        EXPECT_EQ(concurrent[i].progressCalls, sequential[i].progressCalls);
        // Equal counts alone would also hold if the callback were never called in either run.
        EXPECT_GT(concurrent[i].progressCalls, 0u);
    }
}

}  // namespace
