// A stream that fails part way: the export reports failure wherever the
// failure falls, and nothing but a prefix of the good file reaches the
// stream.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GifStreamWriter.hpp"
#include "GifTestSupport.hpp"

namespace {

using namespace gif::testing;

// The preferred size matters more than the pixels: this case's block list expects an extra block
// between the image and the trailer, and the sweep has to cut through that one as well.
host::HostGraphic sizedStill() {
    host::HostGraphic graphic(rgbBitmap({5, 4}, patternColor));
    graphic.setPreferredSize({300, 200}, host::MapMode{host::MapUnit::Millimetre});
    return graphic;
}

// The second frame differs from the first in size, position, wait time and mask, so the sweep
// crosses the blocks of two unlike frames. At x = 1 its two columns end at 3, inside the 4x5
// screen.
host::HostGraphic loopingAnimation() {
    host::AnimationFrame opaque;
    opaque.bitmap = host::MaskedBitmap(rgbBitmap({3, 3}, patternColor));
    host::AnimationFrame masked;
    // The mask is set where x equals y, which in a 2x5 frame means just (0,0) and (1,1).
    masked.bitmap = host::MaskedBitmap(
        rgbBitmap({2, 5}, patternColor),
        maskBitmap({2, 5}, [](std::int32_t x, std::int32_t y) { return x == y; }));
    masked.position = {1, 0};
    masked.waitTime = 7;
    return host::HostGraphic(animationOf({opaque, masked}, {4, 5}, 0));
}

struct FailureCase {
    const char* name;
    std::function<host::HostGraphic()> graphic;
    // The block names expected in the good file, in file order, the trailer included.
    std::vector<std::string> blocks;
};

void PrintTo(const FailureCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class StreamFailsAfterNBytes : public ::testing::TestWithParam<FailureCase> {};

// One unlimited export supplies the reference bytes; the graphic is then exported again at each
// capacity from zero up to the full size, and each result is held against that reference.
TEST_P(StreamFailsAfterNBytes, ReportsFailureAtEveryByteBoundary) {
    const ExportResult good = exportGraphic(GetParam().graphic());
    ASSERT_TRUE(good.succeeded);
    // This guards the sweep's coverage: if the good file lost a block, the loop would still pass
    // but no longer test a failure inside it.
    ASSERT_EQ(blockNames(good.bytes), GetParam().blocks) << "the file covers these blocks";

    // The upper bound is included on purpose. At capacity equal to the file's size the export must
    // succeed, which shows that the limit itself costs no byte.
    for (std::uint64_t capacity = 0; capacity <= good.bytes.size(); ++capacity) {
        ExportSettings settings;
        settings.streamCapacity = capacity;
        const ExportResult failed = exportGraphic(GetParam().graphic(), settings);
        const bool fits = capacity == good.bytes.size();
        ASSERT_EQ(failed.succeeded, fits) << "capacity " << capacity;
        // This has to come before the comparison below: std::equal reads as many bytes from the
        // good file as the failed one holds, and the bound keeps it from running past the end.
        ASSERT_LE(failed.bytes.size(), capacity);
        ASSERT_TRUE(std::equal(failed.bytes.begin(), failed.bytes.end(), good.bytes.begin()))
            << "capacity " << capacity;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StreamFailsAfterNBytes,
                         ::testing::Values(FailureCase{"StillWithLogicalSize",
                                                       sizedStill,
                                                       {"Image", "VELDRIX 5.0", "Trailer"}},
                                           FailureCase{"LoopingAnimation",
                                                       loopingAnimation,
                                                       {"NETSCAPE2.0", "GraphicControl", "Image",
                                                        "GraphicControl", "Image", "Trailer"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream whose sink answers every write with one error word.
class FlaggingStream : public host::OutputStream {
public:
    explicit FlaggingStream(std::uint32_t errorWord) : errorWord_(errorWord) {}
    std::size_t size() const { return bytes_.size(); }

protected:
    // The bytes are kept even when the word returned means an error, so the stored size shows how
    // far the writer went on, not how much the sink accepted.
    std::uint32_t putBytes(const std::uint8_t* bytes, std::size_t length) override {
        bytes_.insert(bytes_.end(), bytes, bytes + length);
        return errorWord_;
    }

private:
    std::uint32_t errorWord_;
    Bytes bytes_;
};

// The flag says whether the word must make the export fail.
struct ErrorWordCase {
    std::uint32_t errorWord;
    bool counts;
};

class StreamErrorWord : public ::testing::TestWithParam<ErrorWordCase> {};

// Bit 31 set, or only bit 30, is no error; any of bits 0 to 29 is.
TEST_P(StreamErrorWord, FailsTheExportOnlyWhenItCountsAsAnError) {
    FlaggingStream stream(GetParam().errorWord);
    gif::GifStreamWriter writer;
    const bool succeeded = writer.writeGif(sizedStill(), stream, nullptr, nullptr, {});
    EXPECT_EQ(succeeded, !GetParam().counts);
    // The sink never drops a byte, so a size short of the full file can only mean that the writer
    // stopped early. A harmless word must let the whole file through.
    EXPECT_EQ(stream.size() == exportGraphic(sizedStill()).bytes.size(), !GetParam().counts);
}

// The mixed words test which bit wins: 0xC0000002 has bit 1 set but bit 31 overrules it, while in
// 0x40000001 bit 30 doesn't hide bit 0. 0x20000000 is bit 29, the highest that counts.
INSTANTIATE_TEST_SUITE_P(
    Words, StreamErrorWord,
    ::testing::Values(ErrorWordCase{0x8000'0001, false}, ErrorWordCase{0x4000'0000, false},
                      ErrorWordCase{0xC000'0002, false}, ErrorWordCase{0x4000'0001, true},
                      ErrorWordCase{0x2000'0000, true}, ErrorWordCase{0x0000'0002, true}),
    [](const ::testing::TestParamInfo<ErrorWordCase>& info) {
        // "0x", eight digits and the terminating zero take 11 bytes, so 16 are enough. The result
        // holds only letters and digits, as GoogleTest requires of a test name.
        char name[16];
        std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(info.param.errorWord));
        return std::string(name);
    });

}  // namespace
