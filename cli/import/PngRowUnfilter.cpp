#include "PngRowUnfilter.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {

namespace {

// PNG's filter types, the first byte of every row.
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterSub = 1;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::uint8_t kFilterAverage = 3;
constexpr std::uint8_t kFilterPaeth = 4;
constexpr std::size_t kFilterTypeBytes = 1;

std::uint8_t sum(int a, int b) {
    return static_cast<std::uint8_t>(a + b);
}

// All bits set when the condition holds, none when not.
int maskOf(bool condition) {
    return -static_cast<int>(condition);
}

// Of the bytes to the left, above and above-left, the one nearest to
// left + above - above-left, in that order on ties. Chosen by masks, not
// branches: on a photograph the winner is as good as random, and a branch
// on it would miss every other time. Called for every byte, it must be
// inlined, which the compiler does not do by itself for its many callers.
[[gnu::always_inline]] inline int paethPredictor(int left, int above, int aboveLeft) {
    const int leftDistance = std::abs(above - aboveLeft);
    const int aboveDistance = std::abs(left - aboveLeft);
    const int aboveLeftDistance = std::abs(left + above - 2 * aboveLeft);
    const int aboveNearer = maskOf(aboveDistance < leftDistance);
    const int nearer = left ^ ((left ^ above) & aboveNearer);
    const int nearerDistance = leftDistance ^ ((leftDistance ^ aboveDistance) & aboveNearer);
    const int aboveLeftNearer = maskOf(aboveLeftDistance < nearerDistance);
    return nearer ^ ((nearer ^ aboveLeft) & aboveLeftNearer);
}

// The Average and Paeth filters pixel by pixel, the bytes of the pixel to
// the left held in registers: each byte waits on the one to its left, and
// reading it back from memory would put a load on that chain.
template <std::size_t kUnit, typename Predictor>
void unfilterAfterLeft(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                       Predictor predictor) {
    int left[kUnit] = {};
    int aboveLeft[kUnit] = {};
    for (std::size_t i = 0; i < bytes; i += kUnit) {
#pragma GCC unroll 8
        for (std::size_t c = 0; c < kUnit; ++c) {
            const int up = above[i + c];
            const std::uint8_t value = sum(row[i + c], predictor(left[c], up, aboveLeft[c]));
            row[i + c] = value;
            left[c] = value;
            aboveLeft[c] = up;
        }
    }
}

// A filtered row's bytes are whole pixels: the unit is 1 for pixels of
// under 8 bits and divides the row for the rest (1, 2, 3, 4, 6 or 8 bytes).
template <typename Predictor>
void unfilterAfterLeft(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                       std::size_t unit, Predictor predictor) {
    switch (unit) {
        case 1:
            return unfilterAfterLeft<1>(row, above, bytes, predictor);
        case 2:
            return unfilterAfterLeft<2>(row, above, bytes, predictor);
        case 3:
            return unfilterAfterLeft<3>(row, above, bytes, predictor);
        case 4:
            return unfilterAfterLeft<4>(row, above, bytes, predictor);
        case 6:
            return unfilterAfterLeft<6>(row, above, bytes, predictor);
        default:
            return unfilterAfterLeft<8>(row, above, bytes, predictor);
    }
}

#if defined(__SSE2__)
// A pixel of 8-bit channels (3 or 4 bytes) in one vector, a channel in each
// 16-bit lane: the Average and Paeth filters then take one pass of vector
// operations a pixel instead of one of scalar ones a byte, and the chain
// from each pixel to the next is as long as for a single byte.
// The pixel's bytes gathered in a register: copied through memory, three
// bytes would be written in two stores and read back in one load, which
// cannot take its bytes from the stores and waits for them.
template <std::size_t kUnit>
std::uint32_t pixelBytes(const std::uint8_t* bytes) {
    std::uint32_t pixel = 0;
    for (std::size_t c = 0; c < kUnit; ++c) pixel |= std::uint32_t{bytes[c]} << (8 * c);
    return pixel;
}

template <std::size_t kUnit>
__m128i loadPixel(const std::uint8_t* bytes) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixelBytes<kUnit>(bytes))),
                             _mm_setzero_si128());
}

template <std::size_t kUnit>
void storePixel(std::uint8_t* bytes, __m128i lanes) {
    const auto pixel =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    for (std::size_t c = 0; c < kUnit; ++c) bytes[c] = static_cast<std::uint8_t>(pixel >> (8 * c));
}

__m128i absolute(__m128i lanes) {
    return _mm_max_epi16(lanes, _mm_sub_epi16(_mm_setzero_si128(), lanes));
}

// `whenSet` in the lanes where `mask` is all ones, `otherwise` elsewhere.
__m128i select(__m128i mask, __m128i whenSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

// The Paeth predictor of the scalar `paethPredictor`, lane by lane: the
// left byte on ties with the others, then the one above.
[[gnu::always_inline]] inline __m128i paethPredictor(__m128i left, __m128i above,
                                                     __m128i aboveLeft) {
    const __m128i aboveLessAboveLeft = _mm_sub_epi16(above, aboveLeft);
    const __m128i leftLessAboveLeft = _mm_sub_epi16(left, aboveLeft);
    const __m128i leftDistance = absolute(aboveLessAboveLeft);
    const __m128i aboveDistance = absolute(leftLessAboveLeft);
    const __m128i aboveLeftDistance =
        absolute(_mm_add_epi16(aboveLessAboveLeft, leftLessAboveLeft));
    const __m128i nearer = select(_mm_cmplt_epi16(aboveDistance, leftDistance), above, left);
    const __m128i nearerDistance = _mm_min_epi16(leftDistance, aboveDistance);
    return select(_mm_cmplt_epi16(aboveLeftDistance, nearerDistance), aboveLeft, nearer);
}

template <std::size_t kUnit, typename Predictor>
void unfilterPixels(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                    Predictor predictor) {
    const __m128i lowBytes = _mm_set1_epi16(0xff);
    __m128i left = _mm_setzero_si128();
    __m128i aboveLeft = _mm_setzero_si128();
    for (std::size_t i = 0; i < bytes; i += kUnit) {
        const __m128i up = loadPixel<kUnit>(above + i);
        const __m128i sum =
            _mm_add_epi16(loadPixel<kUnit>(row + i), predictor(left, up, aboveLeft));
        left = _mm_and_si128(sum, lowBytes);
        storePixel<kUnit>(row + i, left);
        aboveLeft = up;
    }
}

// Whole pixels of 3 or 4 bytes go through vectors; other widths byte by
// byte.
template <typename Predictor, typename VectorPredictor>
void unfilterAfterLeft(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                       std::size_t unit, Predictor predictor, VectorPredictor vectorPredictor) {
    if (unit == 3) return unfilterPixels<3>(row, above, bytes, vectorPredictor);
    if (unit == 4) return unfilterPixels<4>(row, above, bytes, vectorPredictor);
    unfilterAfterLeft(row, above, bytes, unit, predictor);
}

void unfilterAverage(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                     std::size_t unit) {
    unfilterAfterLeft(
        row, above, bytes, unit, [](int left, int up, int) { return (left + up) >> 1; },
        [](__m128i left, __m128i up, __m128i) {
            return _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        });
}

void unfilterPaeth(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                   std::size_t unit) {
    unfilterAfterLeft(
        row, above, bytes, unit,
        [](int left, int up, int upLeft) { return paethPredictor(left, up, upLeft); },
        [](__m128i left, __m128i up, __m128i upLeft) { return paethPredictor(left, up, upLeft); });
}

// Two rows of Paeth filtering at once, the second a pixel behind the
// first: the second row's pixel needs the first row's pixels above and
// above-left of it, finished a step before, and its chain from pixel to
// pixel is independent of the first row's, so the pair shares one vector
// (the first row's channels in the low four lanes, the second's in the high
// four) and takes the steps of one row. The previous step's above vector
// is this step's above-left one, for both rows.
template <std::size_t kUnit>
void unfilterPaethPixelPairs(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* above,
                             std::size_t bytes) {
    const __m128i lowBytes = _mm_set1_epi16(0xff);
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;
    __m128i aboveLeft = zero;
    // One step more than the row has pixels: the first row's lanes of the
    // first step and the second row's of the last stand outside the rows,
    // as zeros and as a result left unstored.
    for (std::size_t i = 0; i <= bytes; i += kUnit) {
        const bool inFirst = i < bytes;
        const bool inSecond = i > 0;
        const __m128i up = _mm_unpacklo_epi64(inFirst ? loadPixel<kUnit>(above + i) : zero, left);
        const __m128i filtered =
            _mm_unpacklo_epi64(inFirst ? loadPixel<kUnit>(first + i) : zero,
                               inSecond ? loadPixel<kUnit>(second + i - kUnit) : zero);
        left =
            _mm_and_si128(_mm_add_epi16(filtered, paethPredictor(left, up, aboveLeft)), lowBytes);
        if (inFirst) storePixel<kUnit>(first + i, left);
        if (inSecond) storePixel<kUnit>(second + i - kUnit, _mm_srli_si128(left, 8));
        aboveLeft = up;
    }
}

// `second` is the row below `first`, and both are Paeth filtered.
void unfilterPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* above,
                       std::size_t bytes, std::size_t unit) {
    if (unit == 3) return unfilterPaethPixelPairs<3>(first, second, above, bytes);
    if (unit == 4) return unfilterPaethPixelPairs<4>(first, second, above, bytes);
    unfilterPaeth(first, above, bytes, unit);
    unfilterPaeth(second, first, bytes, unit);
}
#else
void unfilterAverage(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                     std::size_t unit) {
    unfilterAfterLeft(row, above, bytes, unit,
                      [](int left, int up, int) { return (left + up) >> 1; });
}

void unfilterPaeth(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                   std::size_t unit) {
    unfilterAfterLeft(row, above, bytes, unit, [](int left, int up, int upLeft) {
        return paethPredictor(left, up, upLeft);
    });
}

void unfilterPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* above,
                       std::size_t bytes, std::size_t unit) {
    unfilterPaeth(first, above, bytes, unit);
    unfilterPaeth(second, first, bytes, unit);
}
#endif

// Unfilters the row in place against the one above it; false for an
// unknown filter type. Bytes left of the row's first pixel count as 0.
bool unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
              std::size_t unit) {
    switch (type) {
        case kFilterNone:
            return true;
        case kFilterSub:
            for (std::size_t i = unit; i < bytes; ++i) row[i] = sum(row[i], row[i - unit]);
            return true;
        case kFilterUp:
            for (std::size_t i = 0; i < bytes; ++i) row[i] = sum(row[i], above[i]);
            return true;
        case kFilterAverage:
            unfilterAverage(row, above, bytes, unit);
            return true;
        case kFilterPaeth:
            unfilterPaeth(row, above, bytes, unit);
            return true;
        default:
            return false;
    }
}

}  // namespace

PngRowUnfilter::PngRowUnfilter(std::vector<FilteredRows> passes, std::size_t filterUnit)
    : passes_(std::move(passes)), filterUnit_(std::max<std::size_t>(1, filterUnit)) {
    startPass();
}

std::uint64_t PngRowUnfilter::imageBytes(const std::vector<FilteredRows>& passes) {
    std::uint64_t total = 0;
    for (const FilteredRows& pass : passes) {
        total += std::uint64_t{pass.rows} * (kFilterTypeBytes + pass.rowBytes);
    }
    return total;
}

void PngRowUnfilter::startPass() {
    // Passes without rows hold no image data.
    while (pass_ < passes_.size() && passes_[pass_].rows == 0) ++pass_;
    row_ = 0;
    filled_ = 0;
    if (pass_ == passes_.size()) return;
    const std::size_t bytes = kFilterTypeBytes + passes_[pass_].rowBytes;
    current_.assign(bytes, 0);
    previous_.assign(bytes, 0);
    held_.assign(bytes, 0);
    holding_ = false;
}

void PngRowUnfilter::take(const std::uint8_t* data, std::size_t size,
                          std::vector<std::uint8_t>& out) {
    while (size > 0) {
        if (passingThrough_ || pass_ == passes_.size()) {
            out.insert(out.end(), data, data + size);
            return;
        }
        const std::size_t count = std::min(size, current_.size() - filled_);
        std::memcpy(current_.data() + filled_, data, count);
        filled_ += count;
        data += count;
        size -= count;
        if (filled_ == current_.size()) finishRow(out);
    }
}

void PngRowUnfilter::finishRow(std::vector<std::uint8_t>& out) {
    filled_ = 0;
    const std::size_t bytes = current_.size() - kFilterTypeBytes;
    if (holding_) {
        holding_ = false;
        if (current_[0] == kFilterPaeth) {
            unfilterPaethPair(held_.data() + kFilterTypeBytes, current_.data() + kFilterTypeBytes,
                              previous_.data() + kFilterTypeBytes, bytes, filterUnit_);
            emitRow(held_, out);
            emitRow(current_, out);
            current_.swap(previous_);
            nextRow();
            return;
        }
        unfilterPaeth(held_.data() + kFilterTypeBytes, previous_.data() + kFilterTypeBytes, bytes,
                      filterUnit_);
        emitRow(held_, out);
        held_.swap(previous_);
    }
    // A Paeth row waits for the next one, to be unfiltered in a pair with
    // it; the last row of a pass has none.
    if (current_[0] == kFilterPaeth && row_ + 1 < passes_[pass_].rows) {
        held_.swap(current_);
        holding_ = true;
        ++row_;
        return;
    }
    if (!unfilter(current_[0], current_.data() + kFilterTypeBytes,
                  previous_.data() + kFilterTypeBytes, bytes, filterUnit_)) {
        out.insert(out.end(), current_.begin(), current_.end());
        passingThrough_ = true;
        return;
    }
    emitRow(current_, out);
    current_.swap(previous_);
    nextRow();
}

void PngRowUnfilter::emitRow(std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out) {
    row[0] = kFilterNone;
    out.insert(out.end(), row.begin(), row.end());
}

void PngRowUnfilter::nextRow() {
    if (++row_ == passes_[pass_].rows) {
        ++pass_;
        startPass();
    }
}

}  // namespace cli
