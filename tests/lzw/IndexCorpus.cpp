/*
 * Builds the fixed set of index images that the encoder tests run on, from literals, from
 * functions of the coordinates and from seeded generators. The whole set is made on the first
 * request and kept for the rest of the program, so tests share one read-only list and can name an
 * image by its position. Seeds are fixed in the code or passed in, so the same indices come back
 * on every run.
 */
#include "IndexCorpus.hpp"

#include <random>

namespace lzw::test {

namespace {

IndexImage fromFunction(std::string name, std::uint16_t pixelBits, std::uint16_t width,
                        std::uint16_t height, std::uint8_t (*index)(std::uint32_t, std::uint32_t)) {
    IndexImage image{std::move(name), pixelBits, width, height, {}};
    image.indices.reserve(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) image.indices.push_back(index(x, y));
    }
    return image;
}

IndexImage noiseImage(std::string name, std::uint16_t pixelBits, std::uint16_t width,
                      std::uint16_t height, std::uint32_t seed) {
    return {std::move(name), pixelBits, width, height,
            noise(static_cast<std::size_t>(width) * height, pixelBits, seed)};
}

// Runs of random length and value, as in flat graphics.
IndexImage runsImage() {
    constexpr std::uint16_t kWidth = 300;
    constexpr std::uint16_t kHeight = 400;
    std::mt19937 random(7);
    std::vector<std::uint8_t> indices;
    while (indices.size() < static_cast<std::size_t>(kWidth) * kHeight) {
        const auto value = static_cast<std::uint8_t>(random() & 0xFF);
        // The value is drawn in its own statement, which fixes the order of the two draws. Lengths
        // run from 1 to 200, so each pass adds something and the loop ends.
        indices.insert(indices.end(), 1 + random() % 200, value);
    }
    // The last run can overshoot by up to 199 indices; the cut restores width times height.
    indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
    return {"Runs", 8, kWidth, kHeight, indices};
}

// Runs of 1 to 12 of few values, as a photograph reduced without dithering
// has them: the encoder jumps over a run only from a whole word of repeats
// after a miss, so runs just shorter and just longer than that meet both
// ways, in the first table and after clears.
IndexImage shortRunsImage() {
    constexpr std::uint16_t kWidth = 320;
    constexpr std::uint16_t kHeight = 300;
    constexpr std::uint32_t kLongestRun = 12;
    constexpr std::uint32_t kValues = 16;
    std::mt19937 random(11);
    std::vector<std::uint8_t> indices;
    while (indices.size() < static_cast<std::size_t>(kWidth) * kHeight) {
        const auto value = static_cast<std::uint8_t>(random() % kValues);
        indices.insert(indices.end(), 1 + random() % kLongestRun, value);
    }
    indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
    return {"ShortRuns", 4, kWidth, kHeight, indices};
}

std::vector<IndexImage> makeCorpus() {
    std::vector<IndexImage> corpus;
    corpus.push_back({"OneIndex", 8, 1, 1, {200}});
    // No pair of neighbours occurs twice, so each index becomes its own code: the clear code and
    // three codes of 3 bits, then eight of 4 bits, 44 bits in all. The decoder has by then reached
    // next free code 16, so the end code takes 5 bits and spills one bit past the 48-bit boundary.
    corpus.push_back({"EndsOnByteBoundary", 2, 11, 1, {0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1}});
    corpus.push_back(fromFunction("DistinctBytes", 8, 255, 1,
                                  [](std::uint32_t x, std::uint32_t) { return std::uint8_t(x); }));
    corpus.push_back(noiseImage("NoiseEightBits", 8, 512, 400, 1));
    corpus.push_back(noiseImage("NoiseFourBits", 4, 333, 250, 2));
    corpus.push_back(noiseImage("NoiseOneBit", 1, 640, 300, 3));
    corpus.push_back(noiseImage("NoiseSevenBits", 7, 199, 301, 4));
    corpus.push_back(fromFunction("LongRunOfZeros", 8, 256, 200,
                                  [](std::uint32_t, std::uint32_t) { return std::uint8_t(0); }));
    corpus.push_back(fromFunction("Gradient", 8, 1000, 300, [](std::uint32_t x, std::uint32_t y) {
        return std::uint8_t((x / 4 + y) & 0xFF);
    }));
    // 37 is odd, so a row takes all 256 values once before column 256 returns to 0; matches longer
    // than one index come from earlier rows.
    corpus.push_back(fromFunction("RepeatedRows", 8, 257, 300, [](std::uint32_t x, std::uint32_t) {
        return std::uint8_t((x * 37) & 0xFF);
    }));
    corpus.push_back(fromFunction(
        "Checkerboard", 1, 640, 480,
        [](std::uint32_t x, std::uint32_t y) { return std::uint8_t(((x / 3) ^ (y / 5)) & 1); }));
    corpus.push_back(runsImage());
    corpus.push_back(shortRunsImage());
    return corpus;
}

}  // namespace

// The mask keeps the low pixelBits bits, so 4 gives 0 to 15 and 8 gives 0 to 255. Equal arguments
// give equal indices.
std::vector<std::uint8_t> noise(std::size_t count, std::uint16_t pixelBits, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> indices(count);
    for (auto& index : indices)
        index = static_cast<std::uint8_t>(random() & ((1U << pixelBits) - 1));
    return indices;
}

const std::vector<IndexImage>& indexCorpus() {
    static const std::vector<IndexImage> corpus = makeCorpus();
    return corpus;
}

}  // namespace lzw::test
