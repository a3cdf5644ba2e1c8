#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Geometry.hpp"

// Where the compiler can build code for AVX2 beside the default, every
// entry is also compared in 16-bit pairs when the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define GIFEXPORT_NEAREST_IN_PAIRS 1
#endif

namespace host {

// How much each channel's squared difference counts where the nearest
// entry is chosen: whole numbers, so that distances stay exact.
constexpr int kMaxDistanceWeight = 10;
struct DistanceWeights {
    int red = 1;
    int green = 1;
    int blue = 1;
};
// Green, which carries most of the brightness the eye sees, counts most:
// red 0.4 and blue 0.3 of its squared differences. A grainy picture then
// takes the entry that keeps its brightness over one that keeps its hue,
// and its grain keeps its texture (on a pan over a grainy photo SSIMULACRA
// fell by a twentieth). Weighing red and blue less still lowered SSIMULACRA
// a little more but cost the RGB PSNR of the finest colours more than the
// standard ones lose to their lossy step.
constexpr DistanceWeights kBrightnessDistanceWeights{4, 10, 3};

// Exact nearest-colour search over a palette for many lookups. The colour
// cube is cut into cells of 4×4×4, each holding the entries that can be
// nearest to some colour of the cell, so a lookup compares only those. Four
// indices fit in the cell itself, which covers nearly every lookup without
// a branch on the count; a cell with more points to a longer list. The
// cells are listed a block of 16×16×16 colours at a time, on the first
// lookup in the block, from the entries that can be nearest in the block; a
// block's cells lie together in memory, so neighbouring colours share cache
// lines. Entries before firstIndex are never chosen; with none after it,
// every lookup gives 0. Ties go to the lower index, as in an exhaustive
// search.
class NearestColorSearch {
public:
    // How lookups find the nearest entry: through the cells, or by comparing
    // every entry, which costs more per lookup but nothing to set up (no
    // 1 MiB of cells to fill, no blocks to list): the cheaper for a small
    // image's few thousand lookups. Both give the same entry.
    enum class Lookup { throughCells, everyEntry };

    // Distances count each channel by the weights (1 to kMaxDistanceWeight).
    NearestColorSearch(const std::vector<PaletteEntry>& palette, std::size_t firstIndex,
                       Lookup lookup = Lookup::throughCells, const DistanceWeights& weights = {});

    // Lists every cell now, on up to maxWorkers threads. Lookups then
    // change nothing, so several threads may share the search.
    void listEveryCell(std::size_t maxWorkers);

    // Marks the block of the colour as one that lookups will meet.
    void markNeeded(int red, int green, int blue) {
        if (lookup_ == Lookup::throughCells) needed_[blockOf(red, green, blue)] = 1;
    }
    // The blocks colours fall in (16×16×16 colours each, 4 bits of each
    // channel), numbered as markNeededBlock takes them.
    static constexpr int kBlockBits = 4;
    static constexpr std::size_t kBlockCount = std::size_t{1} << (3 * kBlockBits);
    static std::size_t blockOf(int red, int green, int blue) {
        constexpr int kBlockShift = 8 - kBlockBits;
        return (std::size_t(red >> kBlockShift) << (2 * kBlockBits)) |
               (std::size_t(green >> kBlockShift) << kBlockBits) | std::size_t(blue >> kBlockShift);
    }
    // Marks the block as one that lookups will meet.
    void markNeededBlock(std::size_t block) {
        if (lookup_ == Lookup::throughCells) needed_[block] = 1;
    }
    // Lists the cells of every block marked as needed, on up to maxWorkers
    // threads: for one image's colours, a small part of all the cells.
    // Lookups then change nothing, so several threads may share the search;
    // one in a block not listed compares every entry, with the same result.
    void listNeededCells(std::size_t maxWorkers);

    std::uint8_t nearest(int red, int green, int blue) {
        return static_cast<std::uint8_t>(nearestEntry(red, green, blue) >> kIndexShift);
    }

    // The entry as a colour word with its palette index in the top byte, as
    // a lookup that gives the index gives it.
    std::uint32_t entryWord(std::uint8_t index) const { return entryWords_[index]; }

    // The nearest entry as a colour word with its palette index in the top
    // byte.
    std::uint32_t nearestEntry(int red, int green, int blue) {
        if (lookup_ == Lookup::everyEntry) return nearestOfAll(red, green, blue);
        const std::size_t cell = cellOf(red, green, blue);
        const Cell slots = cells_[cell];
        if (slots.index[0] > slots.index[1]) return nearestOutsideCell(cell, red, green, blue);
        return nearestOfSlots(slots, red, green, blue);
    }

private:
    static constexpr int kIndexShift = 24;
    static constexpr int kCellInBlockBits = 2;
    static constexpr int kCellBits = kBlockBits + kCellInBlockBits;
    static constexpr std::size_t kCellCount = std::size_t{1} << (3 * kCellBits);
    static constexpr std::size_t kCellsPerBlock = std::size_t{1} << (3 * kCellInBlockBits);
    static constexpr std::size_t kSlots = 4;
    static constexpr int kSlotBits = 2;
    static constexpr std::uint32_t kColorMask = 0xFF'FFFF;
    static constexpr std::size_t kEntrySlots = 256;

    // The candidates of a cell, in index order, the last repeated to fill
    // the slots (a repeat never beats its first copy). Since the indices
    // never fall, index[0] above index[1] marks a cell that is not listed
    // yet or whose candidates are in its block's long lists; index[2] and
    // index[3] then hold where its list starts there, or kUnlisted.
    struct Cell {
        std::uint8_t index[kSlots];
    };
    static constexpr std::uint16_t kUnlisted = 0xFFFF;

    int distance(std::uint32_t entry, int red, int green, int blue) const {
        const int dr = int((entry >> 16) & 0xFF) - red;
        const int dg = int((entry >> 8) & 0xFF) - green;
        const int db = int(entry & 0xFF) - blue;
        return weights_.red * dr * dr + weights_.green * dg * dg + weights_.blue * db * db;
    }
#if defined(__SSE2__)
    // The nearest of a cell's four slots, the first on a tie: the four
    // distances at once in one vector, each channel's difference squared
    // and summed in pairs of 16-bit lanes, then the least of distance and
    // slot in one word.
    std::uint32_t nearestOfSlots(const Cell& slots, int red, int green, int blue) const {
        const __m128i words =
            _mm_setr_epi32(int(entryWords_[slots.index[0]]), int(entryWords_[slots.index[1]]),
                           int(entryWords_[slots.index[2]]), int(entryWords_[slots.index[3]]));
        const __m128i colors = _mm_and_si128(words, _mm_set1_epi32(int(kColorMask)));
        const __m128i zero = _mm_setzero_si128();
        const __m128i wanted =
            _mm_setr_epi16(std::int16_t(blue), std::int16_t(green), std::int16_t(red), 0,
                           std::int16_t(blue), std::int16_t(green), std::int16_t(red), 0);
        const __m128i weights =
            _mm_setr_epi16(std::int16_t(weights_.blue), std::int16_t(weights_.green),
                           std::int16_t(weights_.red), 0, std::int16_t(weights_.blue),
                           std::int16_t(weights_.green), std::int16_t(weights_.red), 0);
        const __m128i first = _mm_sub_epi16(_mm_unpacklo_epi8(colors, zero), wanted);
        const __m128i second = _mm_sub_epi16(_mm_unpackhi_epi8(colors, zero), wanted);
        // Blue and green squared, weighed and summed, then red, for two
        // slots each; a weighed difference stays within 16 bits.
        const __m128 firstSums =
            _mm_castsi128_ps(_mm_madd_epi16(first, _mm_mullo_epi16(first, weights)));
        const __m128 secondSums =
            _mm_castsi128_ps(_mm_madd_epi16(second, _mm_mullo_epi16(second, weights)));
        const __m128i distances = _mm_add_epi32(
            _mm_castps_si128(_mm_shuffle_ps(firstSums, secondSums, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(firstSums, secondSums, _MM_SHUFFLE(3, 1, 3, 1))));
        const __m128i keys =
            _mm_or_si128(_mm_slli_epi32(distances, kSlotBits), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i pairs = lesserOf(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i least = lesserOf(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
        const auto slot = std::size_t(_mm_cvtsi128_si32(least)) & (kSlots - 1);
        return entryWords_[slots.index[slot]];
    }
    static __m128i lesserOf(__m128i a, __m128i b) {
        const __m128i aLess = _mm_cmplt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aLess, a), _mm_andnot_si128(aLess, b));
    }
#else
    struct Nearer {
        std::uint32_t entry;
        int distance;
    };

    // The nearer of two entries, the first on a tie. Chosen by masks, not
    // branches: which entry wins is as good as random.
    Nearer nearerOf(std::uint32_t first, std::uint32_t second, int red, int green, int blue) const {
        return nearerOf(Nearer{first, distance(first, red, green, blue)},
                        Nearer{second, distance(second, red, green, blue)});
    }
    static Nearer nearerOf(const Nearer& first, const Nearer& second) {
        const std::uint32_t secondWins = 0u - std::uint32_t(second.distance < first.distance);
        return {first.entry ^ ((first.entry ^ second.entry) & secondWins),
                first.distance ^ ((first.distance ^ second.distance) & int(secondWins))};
    }

    // The nearest of a cell's four slots, the first on a tie.
    std::uint32_t nearestOfSlots(const Cell& slots, int red, int green, int blue) const {
        const Nearer first =
            nearerOf(entryWords_[slots.index[0]], entryWords_[slots.index[1]], red, green, blue);
        const Nearer second =
            nearerOf(entryWords_[slots.index[2]], entryWords_[slots.index[3]], red, green, blue);
        return nearerOf(first, second).entry;
    }
#endif

    static Cell markedCell(std::uint16_t listStart) {
        return {{1, 0, std::uint8_t(listStart & 0xFF), std::uint8_t(listStart >> 8)}};
    }
    static std::uint16_t listStartOf(const Cell& cell) {
        return std::uint16_t(cell.index[2] | (cell.index[3] << 8));
    }
    static bool isUnlisted(const Cell& cell) {
        return cell.index[0] > cell.index[1] && listStartOf(cell) == kUnlisted;
    }

    // Cells are numbered block by block: the block's number above the
    // cell's place within it (the next 2 bits of each channel).
    static std::size_t cellOf(int red, int green, int blue) {
        constexpr int kCellShift = 8 - kCellBits;
        constexpr int kPlaceMask = (1 << kCellInBlockBits) - 1;
        const std::size_t block = blockOf(red, green, blue);
        const std::size_t place =
            (std::size_t((red >> kCellShift) & kPlaceMask) << (2 * kCellInBlockBits)) |
            (std::size_t((green >> kCellShift) & kPlaceMask) << kCellInBlockBits) |
            std::size_t((blue >> kCellShift) & kPlaceMask);
        return (block << (3 * kCellInBlockBits)) | place;
    }

    // Lookup in a cell that is not listed yet or has more candidates than
    // it holds.
    std::uint32_t nearestOutsideCell(std::size_t cell, int red, int green, int blue);
    // The nearest of every selectable entry, the lower index on a tie.
    std::uint32_t nearestOfAll(int red, int green, int blue) const;
    // Lists the blocks, a task of several at a time, on up to maxWorkers
    // threads.
    void listBlocks(const std::vector<std::uint16_t>& blocks, std::size_t maxWorkers);
    // Buffers for listing, kept to avoid allocations per block.
    struct Scratch {
        std::vector<std::uint8_t> blockCandidates;
        std::vector<std::uint8_t> rough;
        std::vector<std::uint8_t> kept;
    };

    // Lists every cell of the block; touches nothing outside the block's
    // cells and long lists.
    void listBlock(std::size_t block, Scratch& scratch);
    // Fills the cell with the candidates kept.
    void fillCell(Cell& cell, const std::vector<std::uint8_t>& kept,
                  std::vector<std::uint32_t>& longLists) const;

    Lookup lookup_;
    DistanceWeights weights_;
    // The entries' red, green and blue values.
    std::vector<std::array<int, 3>> entries_;
    // Each channel of every selectable entry by its index, for comparing
    // them all at once; other slots hold a value no colour is near.
    std::array<float, kEntrySlots> reds_;
    std::array<float, kEntrySlots> greens_;
    std::array<float, kEntrySlots> blues_;
#ifdef GIFEXPORT_NEAREST_IN_PAIRS
    // The same levels in 16-bit pairs, red beside green and blue beside a
    // zero, for comparing them all with AVX2 where the processor has it.
    std::array<std::int16_t, 2 * kEntrySlots> redGreens_;
    std::array<std::int16_t, 2 * kEntrySlots> blueZeros_;
#endif
    // Every entry as a colour word with its index in the top byte, 256 of
    // them so that any byte indexes the table.
    std::vector<std::uint32_t> entryWords_;
    std::vector<std::uint8_t> selectable_;
    std::vector<Cell> cells_;
    // Per block, its lists of more than kSlots candidates, each its length
    // followed by the entries' words.
    std::vector<std::vector<std::uint32_t>> longLists_;
    Scratch scratch_;
    // Per block, whether lookups will meet it.
    std::vector<std::uint8_t> needed_;
    // Set once lookups may no longer list blocks.
    bool frozen_ = false;
};

}  // namespace host
