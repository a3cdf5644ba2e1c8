// The optimiser's LZW size estimate against a plain model of the GIF
// encoder's string table, at every minimum code size, on inputs that fill
// the table several times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "LzwSizeEstimate.hpp"

namespace {

constexpr std::uint32_t kTableCapacity = 4096;
constexpr int kMaxCodeWidth = 12;
constexpr std::size_t kPixels = 60'000;

// The bytes of the codes a GIF encoder writes: a clear code first, one
// code per longest known string, a clear code when the table is full, the
// end code last; codes widen once the next code needs the next bit.
std::size_t modelBytes(const std::vector<std::uint8_t>& indices, int minimumCodeSize) {
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> strings;
    const std::uint32_t firstFree = (1u << minimumCodeSize) + 2;
    int width = minimumCodeSize + 1;
    std::uint32_t next = firstFree;
    std::size_t bits = std::size_t(width);
    std::uint32_t prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const auto found = strings.find({prefix, indices[i]});
        if (found != strings.end()) {
            prefix = found->second;
            continue;
        }
        bits += std::size_t(width);
        if (next < kTableCapacity) {
            strings[{prefix, indices[i]}] = next;
            if (next == (1u << width) && width < kMaxCodeWidth) ++width;
            ++next;
        } else {
            bits += std::size_t(width);
            strings.clear();
            width = minimumCodeSize + 1;
            next = firstFree;
        }
        prefix = indices[i];
    }
    bits += 2 * std::size_t(width);
    return (bits + 7) / 8;
}

// Indices below 2^codeSize, index 0 with the given share, the others
// mixed with runs.
std::vector<std::uint8_t> indicesWith(int codeSize, double zeroShare, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution zero(zeroShare);
    std::bernoulli_distribution repeat(0.3);
    std::uniform_int_distribution<int> color(1, (1 << codeSize) - 1);
    std::vector<std::uint8_t> indices(kPixels);
    std::uint8_t last = 0;
    for (std::uint8_t& index : indices) {
        if (zero(random)) {
            index = 0;
        } else {
            index = last != 0 && repeat(random) ? last : std::uint8_t(color(random));
        }
        last = index;
    }
    return indices;
}

TEST(LzwSizeEstimate, CountsWhatTheEncodersTableWrites) {
    for (int codeSize = 1; codeSize <= 8; ++codeSize) {
        const int minimumCodeSize = std::max(2, codeSize);
        for (const double zeroShare : {0.0, 0.3, 0.75, 0.98, 1.0}) {
            const std::vector<std::uint8_t> indices =
                indicesWith(codeSize, zeroShare, std::uint32_t(codeSize * 100 + zeroShare * 10));
            EXPECT_EQ(animation::estimateLzwBytes(indices, minimumCodeSize),
                      modelBytes(indices, minimumCodeSize))
                << "code size " << minimumCodeSize << ", share of index 0 " << zeroShare;
        }
    }
    EXPECT_EQ(animation::estimateLzwBytes({}), 0u);
}

}  // namespace
