#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "GiflibImageDataDecoder.hpp"
#include "ImageDataEncoding.hpp"
#include "IndexCorpus.hpp"
#include "LzwEncoder.hpp"
#include "MemoryOutputStream.hpp"
#include "StrictImageDataDecoder.hpp"

namespace lzw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two inputs whose streams differ; the first leaves a populated table and a
// pending match behind.
class LzwEncoderLifecycleTest : public ::testing::Test {
protected:
    const Bytes first = noise(20000, 8, 21);
    const Bytes second = noise(3000, 4, 22);
    const Bytes firstStream = encodeImageData(first, 8);
    const Bytes secondStream = encodeImageData(second, 4);

    void compress(LzwEncoder& encoder, const Bytes& indices) {
        encoder.compress(indices.data(), static_cast<std::uint32_t>(indices.size()));
    }
};

TEST_F(LzwEncoderLifecycleTest, RestartAfterFinishBeginsAFreshStream) {
    host::MemoryOutputStream stream;
    LzwEncoder encoder;
    encoder.start(stream, 8);
    compress(encoder, first);
    encoder.finish();
    encoder.start(stream, 4);
    compress(encoder, second);
    encoder.finish();
    Bytes expected = firstStream;
    expected.insert(expected.end(), secondStream.begin(), secondStream.end());
    EXPECT_EQ(stream.bytes(), expected);
}

TEST_F(LzwEncoderLifecycleTest, StartWhileStartedIsIgnored) {
    host::MemoryOutputStream stream;
    host::MemoryOutputStream other;
    LzwEncoder encoder;
    encoder.start(stream, 8);
    compress(encoder, Bytes(first.begin(), first.begin() + 777));
    encoder.start(other, 4);
    compress(encoder, Bytes(first.begin() + 777, first.end()));
    encoder.finish();
    EXPECT_EQ(stream.bytes(), firstStream);
    EXPECT_TRUE(other.bytes().empty());
}

TEST_F(LzwEncoderLifecycleTest, CompressAndFinishUnstartedDoNothing) {
    host::MemoryOutputStream stream;
    LzwEncoder encoder;
    compress(encoder, second);
    encoder.finish();
    encoder.start(stream, 8);
    compress(encoder, first);
    encoder.finish();
    compress(encoder, second);
    encoder.finish();
    EXPECT_EQ(stream.bytes(), firstStream);
}

TEST_F(LzwEncoderLifecycleTest, DestroyedWhileStartedFinishesTheStream) {
    host::MemoryOutputStream stream;
    {
        LzwEncoder encoder;
        encoder.start(stream, 8);
        compress(encoder, first);
    }
    EXPECT_EQ(stream.bytes(), firstStream);
}

// Indices at or above 2^pixelBits break the caller's side of the contract;
// the code stream is then meaningless, but the encoder must stay within its
// tables (the address sanitizer build checks) and still frame the stream.
TEST_F(LzwEncoderLifecycleTest, IndicesAboveThePixelWidthStayWithinTheTables) {
    Bytes indices = first;
    indices.insert(indices.end(), 3000, 200);
    indices.insert(indices.end(), first.begin(), first.end());
    host::MemoryOutputStream stream;
    LzwEncoder encoder;
    encoder.start(stream, 2);
    compress(encoder, indices);
    encoder.finish();
    ASSERT_GE(stream.bytes().size(), 2U);
    EXPECT_EQ(stream.bytes().front(), 2);
    EXPECT_EQ(stream.bytes().back(), 0);
}

// An encoder keeps its direct table from one stream to the next, emptied:
// streams that each fill their tables several times, on changing widths,
// come out as fresh encoders write them and decode to their indices.
TEST(LzwEncoderReuse, StreamsOneAfterAnotherMatchFreshEncoders) {
    constexpr std::size_t kIndices = 80000;
    LzwEncoder encoder;
    for (const std::uint16_t bits : {8, 2, 5, 8, 3, 8}) {
        SCOPED_TRACE(bits);
        const Bytes indices = noise(kIndices, bits, 40U + bits);
        host::MemoryOutputStream stream;
        encoder.start(stream, bits);
        encoder.compress(indices.data(), static_cast<std::uint32_t>(indices.size()));
        encoder.finish();
        EXPECT_EQ(stream.bytes(), encodeImageData(indices, bits));
        const StrictDecoding decoded = decodeStrictly(stream.bytes());
        ASSERT_EQ(decoded.error, "");
        EXPECT_TRUE(decoded.indices == indices);
    }
}

struct PixelWidths {
    std::uint16_t first;
    std::uint16_t second;
};

void PrintTo(const PixelWidths& widths, std::ostream* out) {
    *out << widths.first << "Then" << widths.second;
}

// The first stream fills the table several times over with every index its
// width allows; the second, on another width, must not find any of it.
class LzwRestartTest : public ::testing::TestWithParam<PixelWidths> {};

TEST_P(LzwRestartTest, SecondStreamOnAnotherWidthIsAFreshStream) {
    constexpr std::uint16_t kWidth = 300;
    constexpr std::uint16_t kHeight = 100;
    const Bytes first = noise(60000, GetParam().first, 31);
    // Runs as well as noise, so long strings are looked up too.
    Bytes second = noise(kWidth * kHeight / 2, GetParam().second, 32);
    second.resize(kWidth * kHeight, 1);

    host::MemoryOutputStream firstStream;
    host::MemoryOutputStream secondStream;
    LzwEncoder encoder;
    encoder.start(firstStream, GetParam().first);
    encoder.compress(first.data(), static_cast<std::uint32_t>(first.size()));
    encoder.finish();
    encoder.start(secondStream, GetParam().second);
    encoder.compress(second.data(), static_cast<std::uint32_t>(second.size()));
    encoder.finish();

    EXPECT_EQ(secondStream.bytes(), encodeImageData(second, GetParam().second));
    const StrictDecoding decoded = decodeStrictly(secondStream.bytes());
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.indices == second);
    const auto viaGiflib = decodeWithGiflib(secondStream.bytes(), kWidth, kHeight);
    ASSERT_TRUE(viaGiflib.has_value());
    EXPECT_TRUE(*viaGiflib == second);
}

std::vector<PixelWidths> widthsAroundEight() {
    std::vector<PixelWidths> widths;
    for (std::uint16_t other = 2; other <= 7; ++other) {
        widths.push_back({8, other});
        widths.push_back({other, 8});
    }
    return widths;
}

INSTANTIATE_TEST_SUITE_P(EveryOtherWidth, LzwRestartTest, ::testing::ValuesIn(widthsAroundEight()),
                         [](const ::testing::TestParamInfo<PixelWidths>& info) {
                             return std::to_string(info.param.first) + "Then" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace lzw::test
