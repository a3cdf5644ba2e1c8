// The export interface counts frames in 16 bits. An animation with more
// frames must fail with nothing written, not be written without the frames
// beyond the count; the largest count is written whole.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "HostAnimation.hpp"
#include "LoadedModule.hpp"
#include "MemoryOutputStream.hpp"
#include "ThreadSanitizer.hpp"

namespace {

using GraphicExportFunction = decltype(&GraphicExport);

// Every frame shares one copy-on-write 1x1 bitmap, so even 65,540 frames
// cost little memory.
host::HostGraphic animationOfFrames(std::size_t frameCount) {
    host::HostBitmap pixel({1, 1}, host::PixelFormat::Rgb24);
    pixel.mutableRow(0)[0] = 0xC0;
    host::AnimationFrame frame;
    frame.bitmap = host::MaskedBitmap(pixel);
    host::HostAnimation animation;
    animation.frames.assign(frameCount, frame);
    animation.displaySize = {1, 1};
    return host::HostGraphic(std::move(animation));
}

struct ByteReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t offset = 0;

    static int read(GifFileType* gif, GifByteType* out, int length) {
        auto* reader = static_cast<ByteReader*>(gif->UserData);
        const std::size_t count =
            std::min(static_cast<std::size_t>(length), reader->bytes.size() - reader->offset);
        std::memcpy(out, reader->bytes.data() + reader->offset, count);
        reader->offset += count;
        return static_cast<int>(count);
    }
};

// The number of images giflib reads from the file, or -1 if it cannot.
int decodedImageCount(const std::vector<std::uint8_t>& bytes) {
    ByteReader reader{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &ByteReader::read, &error);
    if (gif == nullptr) return -1;
    const int count = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
    DGifCloseFile(gif, &error);
    return count;
}

class FrameCountLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.isLoaded()) << LoadedModule::lastError();
        graphicExport_ = module_.resolve<GraphicExportFunction>("GraphicExport");
        ASSERT_NE(graphicExport_, nullptr);
    }

    LoadedModule module_;
    GraphicExportFunction graphicExport_ = nullptr;
};

TEST_F(FrameCountLimit, MoreFramesThanTheCountHoldsFailWithNothingWritten) {
    for (const std::size_t frameCount : {host::kMaxAnimationFrames + 1, std::size_t{65540}}) {
        host::HostGraphic graphic = animationOfFrames(frameCount);
        host::MemoryOutputStream stream;
        EXPECT_FALSE(graphicExport_(stream, graphic, nullptr, nullptr, nullptr)) << frameCount;
        EXPECT_TRUE(stream.bytes().empty()) << frameCount;
    }
}

TEST_F(FrameCountLimit, TheLargestCountIsWrittenWhole) {
#ifdef GIFEXPORT_TEST_UNDER_TSAN
    // The module writes the frames on one thread, access by access under
    // ThreadSanitizer: 65,535 of them take more than ten minutes there.
    GTEST_SKIP() << "65,535 frames take too long under ThreadSanitizer";
#endif
    host::HostGraphic graphic = animationOfFrames(host::kMaxAnimationFrames);
    host::MemoryOutputStream stream;
    ASSERT_TRUE(graphicExport_(stream, graphic, nullptr, nullptr, nullptr));
    EXPECT_EQ(decodedImageCount(stream.bytes()), static_cast<int>(host::kMaxAnimationFrames));
}

}  // namespace
