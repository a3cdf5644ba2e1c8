/*
 * Builds index images for the LZW benchmark in memory, without input files. Four generators each
 * fill a 4096 x 2048 buffer with a different kind of content: random bytes, a dithered colour
 * field, flat shapes and a page of text. generatedCorpora returns them in that order, and
 * smallFrames cuts a 48 x 48 piece from the middle of each buffer it is given. Where random
 * numbers are used, the draws form one sequence from a constant seed, so adding or moving a draw
 * changes the content that follows.
 */
#include "IndexCorpora.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace lzw::benchmark {

namespace {

constexpr std::uint16_t kWidth = 4096;
constexpr std::uint16_t kHeight = 2048;
constexpr std::uint16_t kSmallFrameSide = 48;

IndexBuffer blankBuffer(std::string name) {
    IndexBuffer buffer{std::move(name), kWidth, kHeight, {}};
    buffer.indices.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    return buffer;
}

IndexBuffer uniformNoise() {
    IndexBuffer buffer = blankBuffer("noise");
    std::mt19937 random(1);
    // Takes the top 8 of the 32 random bits, so all 256 values are equally likely and LZW finds
    // little repetition to use.
    for (auto& index : buffer.indices) index = static_cast<std::uint8_t>(random() >> 24);
    return buffer;
}

// A smooth colour field quantised to a 6 x 7 x 6 colour cube with
// Floyd-Steinberg error diffusion, as a photo converted to 256 colours looks.
IndexBuffer photoLike() {
    IndexBuffer buffer = blankBuffer("photo");
    constexpr std::array<int, 3> kLevels = {6, 7, 6};
    // Errors carried to the current and the next row, per channel.
    std::vector<std::array<float, 3>> current(kWidth + 2), next(kWidth + 2);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        // After the swap, next still holds the errors already spent on the row just finished,
        // which must not leak into the row below.
        std::fill(next.begin(), next.end(), std::array<float, 3>{});
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const float fx = static_cast<float>(x) / kWidth;
            const float fy = static_cast<float>(y) / kHeight;
            const std::array<float, 3> colour = {
                0.5F + 0.4F * std::sin(3.1F * fx + 1.7F * fy),
                0.5F + 0.35F * std::cos(2.3F * fx - 2.9F * fy) * std::sin(1.3F * fy + 0.4F),
                0.45F + 0.4F * std::sin(5.0F * fx * fy + 0.8F)};
            int index = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const float steps = static_cast<float>(kLevels[channel] - 1);
                const float wanted = colour[channel] * steps + current[x + 1][channel];
                // The clamp keeps the level inside the cube when carried error pushes wanted out
                // of it; the part cut off goes into error and is carried on as well.
                const float level = std::clamp(std::round(wanted), 0.0F, steps);
                const float error = wanted - level;
                // The shares 7, 3, 5 and 1 add up to 16, so the whole error is passed on. Pixel x
                // owns cell x + 1, which is why the rows have two spare cells: cell 0 takes the
                // share below left of the first pixel and cell kWidth + 1 the shares right of the
                // last, with no bounds checks.
                current[x + 2][channel] += error * 7 / 16;
                next[x][channel] += error * 3 / 16;
                next[x + 1][channel] += error * 5 / 16;
                next[x + 2][channel] += error * 1 / 16;
                // Packs the three levels into one number, each channel a digit in its own base.
                // The largest levels, 5, 6 and 5, give (5 * 7 + 6) * 6 + 5 = 251, so the index
                // fits in a byte.
                index = index * kLevels[channel] + static_cast<int>(level);
            }
            buffer.indices[static_cast<std::size_t>(y) * kWidth + x] =
                static_cast<std::uint8_t>(index);
        }
        std::swap(current, next);
    }
    return buffer;
}

// Large single-colour rectangles and discs in a few dozen colours.
IndexBuffer flatGraphics() {
    IndexBuffer buffer = blankBuffer("graphics");
    std::mt19937 random(3);
    auto fill = [&](std::uint32_t left, std::uint32_t top, std::uint32_t width,
                    std::uint32_t height, bool disc) {
        // Colours run from 0 to 39, and 0 is also the background, so a shape that draws it erases
        // what lies beneath.
        const auto colour = static_cast<std::uint8_t>(random() % 40);
        const float cx = left + width / 2.0F, cy = top + height / 2.0F;
        for (std::uint32_t y = top; y < std::min<std::uint32_t>(top + height, kHeight); ++y) {
            for (std::uint32_t x = left; x < std::min<std::uint32_t>(left + width, kWidth); ++x) {
                const float dx = (x - cx) / (width / 2.0F), dy = (y - cy) / (height / 2.0F);
                // dx and dy run from about -1 to 1 across the box, so this keeps the ellipse
                // inscribed in it: a 200 x 100 box gives radii of 100 and 50.
                if (!disc || dx * dx + dy * dy <= 1) {
                    buffer.indices[static_cast<std::size_t>(y) * kWidth + x] = colour;
                }
            }
        }
    };
    for (int shape = 0; shape < 160; ++shape) {
        fill(random() % kWidth, random() % kHeight, 40 + random() % 900, 20 + random() % 600,
             shape % 3 == 0);
    }
    for (int line = 0; line < 80; ++line) {
        if (line % 2 == 0) {
            fill(random() % kWidth, random() % kHeight, 200 + random() % 2000, 2, false);
        } else {
            fill(random() % kWidth, random() % kHeight, 2, 200 + random() % 1000, false);
        }
    }
    return buffer;
}

// A page of text: paper 0, ink 1, and two grey levels at the glyphs'
// horizontal (2) and vertical (3) edges, in lines of words of random glyphs.
IndexBuffer textPage() {
    constexpr std::uint32_t kGlyphWidth = 12, kGlyphHeight = 20, kGlyphCount = 70;
    constexpr std::uint32_t kLineHeight = 28, kMargin = 160;
    std::mt19937 random(4);
    std::vector<std::array<std::uint8_t, kGlyphWidth * kGlyphHeight>> glyphs(kGlyphCount);
    for (auto& glyph : glyphs) {
        glyph.fill(0);
        for (int stroke = 0; stroke < 3; ++stroke) {
            const bool vertical = random() % 2 == 0;
            // Strokes leave two cells free on every side: a vertical one lies in columns 2 to 9 of
            // 12, a horizontal one in rows 2 to 17 of 20, and the loop below limits the length
            // likewise. The grey edges thus stay inside the glyph.
            const std::uint32_t at = 2 + random() % (vertical ? kGlyphWidth - 4 : kGlyphHeight - 4);
            const std::uint32_t from = 2 + random() % 6, length = 4 + random() % 10;
            for (std::uint32_t i = from;
                 i < std::min(from + length, vertical ? kGlyphHeight - 2 : kGlyphWidth - 2); ++i) {
                glyph[vertical ? i * kGlyphWidth + at : at * kGlyphWidth + i] = 1;
            }
        }
        for (std::uint32_t y = 0; y < kGlyphHeight; ++y) {
            for (std::uint32_t x = 0; x < kGlyphWidth; ++x) {
                auto ink = [&](std::uint32_t gx, std::uint32_t gy) {
                    // At x or y 0 the caller's subtraction wraps to a huge unsigned value, which
                    // the bounds test rejects. Only cells of value 1 count, so those set to 2 or 3
                    // in this pass do not spread further.
                    return gx < kGlyphWidth && gy < kGlyphHeight &&
                           glyph[gy * kGlyphWidth + gx] == 1;
                };
                if (glyph[y * kGlyphWidth + x] != 0) continue;
                if (ink(x - 1, y) || ink(x + 1, y))
                    glyph[y * kGlyphWidth + x] = 2;
                else if (ink(x, y - 1) || ink(x, y + 1))
                    glyph[y * kGlyphWidth + x] = 3;
            }
        }
    }
    IndexBuffer buffer = blankBuffer("text");
    for (std::uint32_t top = kMargin; top + kLineHeight < kHeight - kMargin; top += kLineHeight) {
        if (random() % 9 == 0) continue;  // paragraph break
        std::uint32_t x = kMargin;
        // Lines end at 4096 - 160 = 3936, or at 2436 for about one in five.
        const std::uint32_t lineEnd = kWidth - kMargin - (random() % 5 == 0 ? 1500 : 0);
        while (true) {
            const std::uint32_t word = 2 + random() % 8;
            // Tests the whole word, so no glyph crosses lineEnd; a word that does not fit is
            // dropped, not carried to the next line.
            if (x + word * kGlyphWidth > lineEnd) break;
            for (std::uint32_t letter = 0; letter < word; ++letter, x += kGlyphWidth) {
                const auto& glyph = glyphs[random() % kGlyphCount];
                for (std::uint32_t gy = 0; gy < kGlyphHeight; ++gy) {
                    std::copy_n(glyph.begin() + gy * kGlyphWidth, kGlyphWidth,
                                buffer.indices.begin() +
                                    static_cast<std::ptrdiff_t>(top + gy) * kWidth + x);
                }
            }
            x += kGlyphWidth;
        }
    }
    return buffer;
}

}  // namespace

std::vector<IndexBuffer> generatedCorpora() {
    std::vector<IndexBuffer> corpora;
    corpora.push_back(uniformNoise());
    corpora.push_back(photoLike());
    corpora.push_back(flatGraphics());
    corpora.push_back(textPage());
    return corpora;
}

std::vector<IndexBuffer> smallFrames(const std::vector<IndexBuffer>& corpora) {
    std::vector<IndexBuffer> frames;
    for (const IndexBuffer& corpus : corpora) {
        IndexBuffer frame{corpus.name + "-" + std::to_string(kSmallFrameSide),
                          kSmallFrameSide,
                          kSmallFrameSide,
                          {}};
        // Centres the cut: for a generated corpus left is (4096 - 48) / 2 = 2024 and top is (2048
        // - 48) / 2 = 1000. A corpus must measure at least 48 on both sides, or the difference
        // goes negative.
        const std::uint32_t left = (corpus.width - kSmallFrameSide) / 2;
        const std::uint32_t top = (corpus.height - kSmallFrameSide) / 2;
        for (std::uint32_t y = top; y < top + kSmallFrameSide; ++y) {
            frame.indices.insert(frame.indices.end(), corpus.row(y) + left,
                                 corpus.row(y) + left + kSmallFrameSide);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace lzw::benchmark
