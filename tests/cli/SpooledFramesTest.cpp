// Frames kept in the spool come back as they went in, in order or not:
// position, timing, disposal, pixels of any format with their palette (RGB
// of few colours kept as indices, of many as they are), the mask and the
// reduction settings that travel with a bitmap. The spool is
// made in TMPDIR and leaves nothing there, not even while it is open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "IdenticalBitmaps.hpp"
#include "SpooledFrames.hpp"
#include "TemporaryDirectory.hpp"

namespace {

host::HostBitmap patterned(host::Size size, host::PixelFormat format, std::uint8_t seed) {
    host::HostBitmap bitmap(size, format);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::size_t i = 0; i < bitmap.stride(); ++i) {
            row[i] = std::uint8_t(seed + 31 * y + 7 * i);
        }
    }
    return bitmap;
}

std::vector<host::AnimationFrame> sampleFrames() {
    host::AnimationFrame masked;
    masked.bitmap = host::MaskedBitmap(patterned({13, 5}, host::PixelFormat::Rgb24, 1),
                                       patterned({13, 5}, host::PixelFormat::Mono1, 2));
    masked.position = {3, 4};
    masked.waitTime = 7;
    masked.disposal = host::kDisposalRestoreBackground;
    host::HostBitmap indexed = patterned({9, 2}, host::PixelFormat::Palette8, 3);
    indexed.setPalette({{1, 2, 3}, {250, 128, 0}, {9, 9, 9}});
    indexed.setDitherOnReduction(false);
    indexed.setMaxColorsOnReduction(16);
    host::AnimationFrame palette;
    palette.bitmap = host::MaskedBitmap(std::move(indexed));
    palette.position = {0, 1};
    palette.waitTime = 65535;
    // More colours than indices hold.
    host::AnimationFrame photo;
    photo.bitmap = host::MaskedBitmap(patterned({64, 48}, host::PixelFormat::Rgb24, 5));
    photo.waitTime = 2;
    return {masked, palette, photo};
}

TEST(SpooledFrames, GiveBackEveryFrameAsKeptAndLeaveNoFile) {
    const TemporaryDirectory temporary;
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    cli::Outcome<std::shared_ptr<cli::SpooledFrames>> spool = cli::SpooledFrames::create();
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(spool.ok()) << spool.failure().reason;
    const std::vector<host::AnimationFrame> frames = sampleFrames();
    for (const host::AnimationFrame& frame : frames) spool.value()->add(frame);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    ASSERT_EQ(spool.value()->frameCount(), frames.size());
    for (const std::size_t index : {0, 1, 2, 1, 0}) {
        SCOPED_TRACE("frame " + std::to_string(index));
        const host::AnimationFrame& back = spool.value()->frame(index);
        const host::AnimationFrame& kept = frames[index];
        EXPECT_EQ(back.position.x, kept.position.x);
        EXPECT_EQ(back.position.y, kept.position.y);
        EXPECT_EQ(back.waitTime, kept.waitTime);
        EXPECT_EQ(back.disposal, kept.disposal);
        EXPECT_TRUE(identicalBitmaps(back.bitmap.bitmap(), kept.bitmap.bitmap()));
        EXPECT_TRUE(identicalBitmaps(back.bitmap.mask(), kept.bitmap.mask()));
    }
}

}  // namespace
