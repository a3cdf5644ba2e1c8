#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ImageDataEncoding.hpp"
#include "IndexCorpus.hpp"
#include "LzwEncoder.hpp"
#include "MemoryOutputStream.hpp"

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

}  // namespace
}  // namespace lzw::test
