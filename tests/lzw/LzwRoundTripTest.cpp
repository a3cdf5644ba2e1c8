/*
 * Encodes every corpus image under several ways of cutting the input into calls, and checks the
 * stream with two independent decoders and against the bytes of a single call. A parameter is a
 * corpus position paired with a split, from which the fixture derives the image and encodes it
 * anew on each request. A separate test sweeps short streams of every length to reach the bit
 * positions at which the end code is hardest to place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "GiflibImageDataDecoder.hpp"
#include "ImageDataEncoding.hpp"
#include "IndexCorpus.hpp"
#include "StrictImageDataDecoder.hpp"

namespace lzw::test {
namespace {

// How the indices are handed to compress.
enum class RowSplit { OneCall, ImageRows, SingleIndices, RandomWithEmptyCalls };

std::vector<std::size_t> callLengths(const IndexImage& image, RowSplit split) {
    std::vector<std::size_t> lengths;
    const std::size_t total = image.indices.size();
    switch (split) {
        // No lengths at all: encodeImageData then passes everything as its remainder call.
        case RowSplit::OneCall:
            break;
        case RowSplit::ImageRows:
            // One length per row; these add up to the whole image, so the remainder call that
            // follows is empty.
            lengths.assign(image.height, image.width);
            break;
        case RowSplit::SingleIndices:
            lengths.assign(total, 1);
            break;
        case RowSplit::RandomWithEmptyCalls: {
            // Seeded by the index count, so an image is cut the same way each time it is encoded.
            std::mt19937 random(static_cast<std::uint32_t>(total));
            for (std::size_t used = 0; used < total;) {
                // Lengths are 0 to 699, capped at what is left. A 0 becomes an empty call and
                // leaves used unchanged, so the loop simply draws again.
                const std::size_t length = std::min<std::size_t>(random() % 700, total - used);
                lengths.push_back(length);
                used += length;
            }
            break;
        }
    }
    return lengths;
}

// These strings become part of the test names, so they must be distinct and free of spaces and
// punctuation.
std::string splitName(RowSplit split) {
    switch (split) {
        case RowSplit::OneCall:
            return "OneCall";
        case RowSplit::ImageRows:
            return "ImageRows";
        case RowSplit::SingleIndices:
            return "SingleIndices";
        case RowSplit::RandomWithEmptyCalls:
            return "RandomWithEmptyCalls";
    }
    return "";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RowSplit.
void PrintTo(RowSplit split, std::ostream* out) {
    *out << splitName(split);
}

class LzwRoundTripTest : public ::testing::TestWithParam<std::tuple<std::size_t, RowSplit>> {
protected:
    const IndexImage& image() const { return indexCorpus()[std::get<0>(GetParam())]; }
    std::vector<std::uint8_t> encoded() const {
        return encodeImageData(image().indices, image().pixelBits,
                               callLengths(image(), std::get<1>(GetParam())));
    }
};

TEST_P(LzwRoundTripTest, GiflibDecodesTheIndices) {
    const auto decoded = decodeWithGiflib(encoded(), image().width, image().height);
    // Stops the test here, since reading an empty optional below would be undefined.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == image().indices);
}

TEST_P(LzwRoundTripTest, StrictDecoderAcceptsAndDecodesTheIndices) {
    const StrictDecoding decoded = decodeStrictly(encoded());
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.indices == image().indices);
}

// The match carries across calls: how rows are cut leaves no trace.
TEST_P(LzwRoundTripTest, BytesDoNotDependOnTheSplit) {
    EXPECT_TRUE(encoded() == encodeImageData(image().indices, image().pixelBits));
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, LzwRoundTripTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, indexCorpus().size()),
                       ::testing::Values(RowSplit::OneCall, RowSplit::ImageRows,
                                         RowSplit::SingleIndices, RowSplit::RandomWithEmptyCalls)),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, RowSplit>>& info) {
        return indexCorpus()[std::get<0>(info.param)].name + "_" +
               splitName(std::get<1>(info.param));
    });

// Every length of a short stream, at every pixel width: the code bits end on
// every possible bit position, with and without a widening decoder at the
// end code. Each must decode strictly and through giflib, and the case the
// wider end code exists for must actually occur.
TEST(LzwEndCodeTest, EveryLengthOfShortStreamsDecodes) {
    std::size_t wideEndOnByteBoundary = 0;
    for (const std::uint16_t pixelBits : {1, 2, 3, 4, 5, 6, 7, 8}) {
        // Each length below is a prefix of this one sequence. At most 1,499 entries are added to
        // the table, too few to fill it even at 8 bits, where they start at 258.
        const std::vector<std::uint8_t> all = noise(1500, pixelBits, pixelBits);
        for (std::size_t length = 1; length <= all.size(); ++length) {
            const std::vector<std::uint8_t> indices(all.begin(), all.begin() + length);
            const std::vector<std::uint8_t> imageData = encodeImageData(indices, pixelBits);
            const StrictDecoding decoded = decodeStrictly(imageData);
            ASSERT_EQ(decoded.error, "") << "pixelBits " << pixelBits << " length " << length;
            ASSERT_TRUE(decoded.indices == indices);
            const auto viaGiflib =
                decodeWithGiflib(imageData, static_cast<std::uint16_t>(length), 1);
            ASSERT_TRUE(viaGiflib.has_value() && *viaGiflib == indices)
                << "pixelBits " << pixelBits << " length " << length;
            // Every stream here holds at least a clear code, one data code and the end code, so
            // the last but one is a data code.
            const ReadCode lastData = decoded.codes[decoded.codes.size() - 2];
            // codeBits includes the end code. One bit past a byte boundary means that the narrower
            // width would have ended exactly on it: 44 bits and a 5-bit end code make 49, where 4
            // bits would have made 48 and saved a byte.
            if (decoded.codes.back().width > lastData.width && (decoded.codeBits - 1) % 8 == 0) {
                ++wideEndOnByteBoundary;
            }
        }
    }
    // Without this count the sweep could pass while never meeting the case it is meant to cover.
    EXPECT_GT(wideEndOnByteBoundary, 0U);
}

}  // namespace
}  // namespace lzw::test
