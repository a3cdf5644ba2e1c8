#include "NearestColorSearch.hpp"

#include <algorithm>
#include <array>
#include <limits>

#ifdef GIFEXPORT_NEAREST_IN_PAIRS
#include <immintrin.h>
#endif

#include "ParallelTasks.hpp"

namespace host {

namespace {

constexpr int square(int value) {
    return value * value;
}

// The colours of a cell: low and high value of each channel, inclusive.
struct CellBounds {
    int low[3];
    int high[3];
};

using Channels = std::array<int, 3>;

// The value of every channel of the slots of entries that are not to be
// chosen: farther from any colour than every entry (more than twice 255),
// and small enough that its weighted squared distance with the index below
// it fits in an int.
constexpr float kFarLevel = 512;
constexpr std::int16_t kFarPairLevel = 512;
static_assert(float(kFarPairLevel) == kFarLevel);
constexpr int kIndexBits = 8;
constexpr std::size_t kIndexMask = (std::size_t{1} << kIndexBits) - 1;
constexpr std::size_t kSlotCount = std::size_t{1} << kIndexBits;
static_assert(3 * kMaxDistanceWeight * kFarLevel * kFarLevel <
              float(std::numeric_limits<int>::max() >> kIndexBits));
static_assert(3 * kMaxDistanceWeight * kFarLevel * kFarLevel <
              float(1 << std::numeric_limits<float>::digits));

// Least and greatest squared distance from an entry to the cell, and the
// least over the cell of d(colour, loser)² - d(colour, winner)², summed from
// one channel at a time. The difference is linear in the colour, so each
// channel's least lies at one end of the cell's range.
int leastChannelDistance(int value, int low, int high) {
    return square(std::max({low - value, value - high, 0}));
}
int greatestChannelDistance(int value, int low, int high) {
    return square(std::max(value - low, high - value));
}
int leastChannelAdvantage(int winner, int loser, int low, int high) {
    const auto advantage = [&](int value) {
        return square(value - loser) - square(value - winner);
    };
    return std::min(advantage(low), advantage(high));
}

// The colours of a cell and how much each channel's squared difference
// counts there.
struct WeighedCell {
    CellBounds bounds;
    DistanceWeights weights;
};

template <typename ChannelFunction>
int sumOverChannels(const WeighedCell& cell, ChannelFunction function) {
    const CellBounds& b = cell.bounds;
    return cell.weights.red * function(0, b.low[0], b.high[0]) +
           cell.weights.green * function(1, b.low[1], b.high[1]) +
           cell.weights.blue * function(2, b.low[2], b.high[2]);
}

int leastDistance(const Channels& entry, const WeighedCell& cell) {
    return sumOverChannels(
        cell, [&](int c, int low, int high) { return leastChannelDistance(entry[c], low, high); });
}
int greatestDistance(const Channels& entry, const WeighedCell& cell) {
    return sumOverChannels(cell, [&](int c, int low, int high) {
        return greatestChannelDistance(entry[c], low, high);
    });
}
int leastAdvantage(const Channels& winner, const Channels& loser, const WeighedCell& cell) {
    return sumOverChannels(cell, [&](int c, int low, int high) {
        return leastChannelAdvantage(winner[c], loser[c], low, high);
    });
}

// True when the winner is at least as near as the loser to every colour of
// the cell and wins all ties there, strictly nearer or lower in index.
bool beatsEverywhere(std::uint8_t winner, std::uint8_t loser, const std::vector<Channels>& entries,
                     const WeighedCell& cell) {
    const int advantage = leastAdvantage(entries[winner], entries[loser], cell);
    return advantage > 0 || (advantage == 0 && winner < loser);
}

std::uint32_t packedCandidate(std::uint8_t index, const PaletteEntry& entry) {
    return (std::uint32_t{index} << 24) | (std::uint32_t{entry.red} << 16) |
           (std::uint32_t{entry.green} << 8) | std::uint32_t{entry.blue};
}

// The colours of a box on a grid of 2^bits boxes per channel, given the
// box's place on the grid per channel.
CellBounds boundsOf(const int place[3], int bits) {
    const int shift = 8 - bits;
    CellBounds bounds{};
    for (int c = 0; c < 3; ++c) {
        bounds.low[c] = place[c] << shift;
        bounds.high[c] = bounds.low[c] + (1 << shift) - 1;
    }
    return bounds;
}

// Of the pool (in index order, holding every entry that can be nearest in
// the cell), the entries that may still be nearest to some colour of the
// cell, in index order. rough is scratch.
void listCandidates(const std::uint8_t* pool, const std::uint8_t* poolEnd,
                    const std::vector<Channels>& entries, const WeighedCell& cell,
                    std::vector<std::uint8_t>& rough, std::vector<std::uint8_t>& kept) {
    // Cheap first cut: an entry whose least distance to the cell exceeds
    // some entry's greatest distance is never nearest there.
    int bound = std::numeric_limits<int>::max();
    std::uint8_t closest = 0;
    for (const std::uint8_t* i = pool; i != poolEnd; ++i) {
        const int greatest = greatestDistance(entries[*i], cell);
        if (greatest < bound) {
            bound = greatest;
            closest = *i;
        }
    }
    rough.clear();
    for (const std::uint8_t* i = pool; i != poolEnd; ++i) {
        if (leastDistance(entries[*i], cell) <= bound) rough.push_back(*i);
    }
    // Then drop every entry that one other entry beats on the whole cell.
    // Most are beaten by the entry that beat the one before, or at first by
    // the entry whose farthest colour of the cell is nearest (itself one of
    // the rough cut): trying it first spares most of the search through
    // the others.
    kept.clear();
    std::uint8_t lastWinner = closest;
    for (std::uint8_t loser : rough) {
        if (beatsEverywhere(lastWinner, loser, entries, cell)) continue;
        const auto winner = std::find_if(rough.begin(), rough.end(), [&](std::uint8_t other) {
            return other != loser && beatsEverywhere(other, loser, entries, cell);
        });
        if (winner == rough.end()) {
            kept.push_back(loser);
        } else {
            lastWinner = *winner;
        }
    }
}

// The slot of the nearest of every slot's colour, the lower on a tie. The
// least of distance and slot in one word decides both at once, in a loop of
// no branches that the compiler runs several slots at a time. The squares
// are taken in float (exact for whole numbers this small), which vector
// units multiply at full width where 32-bit integers they may not.
std::size_t nearestSlot(const float* reds, const float* greens, const float* blues, float red,
                        float green, float blue, const float* weights) {
    int least = std::numeric_limits<int>::max();
    for (int slot = 0; slot < int(kSlotCount); ++slot) {
        const float dr = reds[slot] - red, dg = greens[slot] - green, db = blues[slot] - blue;
        least =
            std::min(least, (int(weights[0] * dr * dr + weights[1] * dg * dg + weights[2] * db * db)
                             << kIndexBits) |
                                slot);
    }
    return std::size_t(least) & kIndexMask;
}

#ifdef GIFEXPORT_NEAREST_IN_PAIRS
// The same with AVX2, eight slots a step: their levels in 16-bit pairs (red
// and green, blue and a zero), where one multiply-add squares, weighs and
// sums a pair into the slot's 32-bit lane, exactly (a difference of up to
// kFarPairLevel, weighed, stays within 16 bits). Chosen at run time
// rather than by the loader, which ThreadSanitizer's runtime does not
// survive at start-up.
constexpr int kSlotsPerStep = 8;
constexpr int kPairShift = 16;

__attribute__((target("avx2"))) std::size_t nearestSlotInPairs(const std::int16_t* redGreens,
                                                               const std::int16_t* blueZeros,
                                                               int red, int green, int blue,
                                                               const DistanceWeights& weights) {
    const __m256i wantedRedGreen = _mm256_set1_epi32((green << kPairShift) | red);
    const __m256i wantedBlue = _mm256_set1_epi32(blue);
    const __m256i redGreenWeights = _mm256_set1_epi32((weights.green << kPairShift) | weights.red);
    const __m256i blueWeights = _mm256_set1_epi32(weights.blue);
    const __m256i step = _mm256_set1_epi32(kSlotsPerStep);
    __m256i slots = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i least = _mm256_set1_epi32(std::numeric_limits<int>::max());
    for (std::size_t slot = 0; slot < kSlotCount; slot += kSlotsPerStep) {
        const __m256i redGreen = _mm256_sub_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(redGreens + 2 * slot)),
            wantedRedGreen);
        const __m256i blueZero = _mm256_sub_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blueZeros + 2 * slot)), wantedBlue);
        const __m256i distances = _mm256_add_epi32(
            _mm256_madd_epi16(redGreen, _mm256_mullo_epi16(redGreen, redGreenWeights)),
            _mm256_madd_epi16(blueZero, _mm256_mullo_epi16(blueZero, blueWeights)));
        least = _mm256_min_epi32(least,
                                 _mm256_or_si256(_mm256_slli_epi32(distances, kIndexBits), slots));
        slots = _mm256_add_epi32(slots, step);
    }
    __m128i half = _mm_min_epi32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
    half = _mm_min_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_min_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return std::size_t(_mm_cvtsi128_si32(half)) & kIndexMask;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

NearestColorSearch::NearestColorSearch(const std::vector<PaletteEntry>& palette,
                                       std::size_t firstIndex, Lookup lookup,
                                       const DistanceWeights& weights)
    : lookup_(lookup),
      weights_{std::clamp(weights.red, 1, kMaxDistanceWeight),
               std::clamp(weights.green, 1, kMaxDistanceWeight),
               std::clamp(weights.blue, 1, kMaxDistanceWeight)},
      entryWords_(kEntrySlots) {
    if (lookup == Lookup::throughCells) {
        cells_.assign(kCellCount, markedCell(kUnlisted));
        longLists_.resize(kBlockCount);
        needed_.assign(kBlockCount, 0);
    }
    for (std::size_t i = 0; i < std::min(palette.size(), kEntrySlots); ++i) {
        entries_.push_back({palette[i].red, palette[i].green, palette[i].blue});
        entryWords_[i] = packedCandidate(std::uint8_t(i), palette[i]);
    }
    reds_.fill(kFarLevel);
    greens_.fill(kFarLevel);
    blues_.fill(kFarLevel);
#ifdef GIFEXPORT_NEAREST_IN_PAIRS
    for (std::size_t slot = 0; slot < kEntrySlots; ++slot) {
        redGreens_[2 * slot] = redGreens_[2 * slot + 1] = blueZeros_[2 * slot] = kFarPairLevel;
        blueZeros_[2 * slot + 1] = 0;
    }
#endif
    for (std::size_t i = std::min(firstIndex, entries_.size()); i < entries_.size(); ++i) {
        selectable_.push_back(static_cast<std::uint8_t>(i));
        reds_[i] = float(entries_[i][0]);
        greens_[i] = float(entries_[i][1]);
        blues_[i] = float(entries_[i][2]);
#ifdef GIFEXPORT_NEAREST_IN_PAIRS
        redGreens_[2 * i] = std::int16_t(entries_[i][0]);
        redGreens_[2 * i + 1] = std::int16_t(entries_[i][1]);
        blueZeros_[2 * i] = std::int16_t(entries_[i][2]);
#endif
    }
}

void NearestColorSearch::listEveryCell(std::size_t maxWorkers) {
    if (lookup_ == Lookup::everyEntry) return;
    std::vector<std::uint16_t> blocks(kBlockCount);
    for (std::size_t block = 0; block < kBlockCount; ++block) blocks[block] = std::uint16_t(block);
    listBlocks(blocks, maxWorkers);
}

void NearestColorSearch::listNeededCells(std::size_t maxWorkers) {
    if (lookup_ == Lookup::everyEntry) return;
    std::vector<std::uint16_t> blocks;
    for (std::size_t block = 0; block < kBlockCount; ++block) {
        if (needed_[block]) blocks.push_back(std::uint16_t(block));
    }
    listBlocks(blocks, maxWorkers);
    frozen_ = true;
}

void NearestColorSearch::listBlocks(const std::vector<std::uint16_t>& blocks,
                                    std::size_t maxWorkers) {
    constexpr std::size_t kBlocksPerTask = 8;
    const ParallelTasks tasks((blocks.size() + kBlocksPerTask - 1) / kBlocksPerTask, maxWorkers);
    tasks.run([&](std::size_t task, std::size_t) {
        // Scratch of its own for each task: buffers of different threads
        // side by side would share cache lines.
        Scratch scratch;
        const std::size_t end = std::min(blocks.size(), (task + 1) * kBlocksPerTask);
        for (std::size_t i = task * kBlocksPerTask; i < end; ++i) {
            if (isUnlisted(cells_[blocks[i] * kCellsPerBlock])) listBlock(blocks[i], scratch);
        }
    });
}

std::uint32_t NearestColorSearch::nearestOutsideCell(std::size_t cell, int red, int green,
                                                     int blue) {
    const std::size_t block = cell / kCellsPerBlock;
    if (isUnlisted(cells_[cell])) {
        if (frozen_) return nearestOfAll(red, green, blue);
        listBlock(block, scratch_);
        return nearestEntry(red, green, blue);
    }
    const std::uint16_t listStart = listStartOf(cells_[cell]);
    const std::uint32_t* candidate = longLists_[block].data() + listStart;
    const std::uint32_t* const end = candidate + 1 + *candidate;
    std::uint32_t best = *++candidate;
    int bestDistance = distance(best, red, green, blue);
    for (++candidate; candidate != end; ++candidate) {
        const int candidateDistance = distance(*candidate, red, green, blue);
        if (candidateDistance < bestDistance) {
            bestDistance = candidateDistance;
            best = *candidate;
        }
    }
    return best;
}

std::uint32_t NearestColorSearch::nearestOfAll(int red, int green, int blue) const {
    // With no entry to choose, every lookup gives entry 0, as a listed cell.
    if (selectable_.empty()) return entryWords_[0];
    static_assert(kEntrySlots == kSlotCount);
#ifdef GIFEXPORT_NEAREST_IN_PAIRS
    if (hasAvx2()) {
        return entryWords_[nearestSlotInPairs(redGreens_.data(), blueZeros_.data(), red, green,
                                              blue, weights_)];
    }
#endif
    const float weights[3] = {float(weights_.red), float(weights_.green), float(weights_.blue)};
    return entryWords_[nearestSlot(reds_.data(), greens_.data(), blues_.data(), float(red),
                                   float(green), float(blue), weights)];
}

void NearestColorSearch::listBlock(std::size_t block, Scratch& scratch) {
    constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;
    const int blockPlace[3] = {int(block >> (2 * kBlockBits)),
                               int((block >> kBlockBits) & kBlockMask), int(block & kBlockMask)};
    listCandidates(selectable_.data(), selectable_.data() + selectable_.size(), entries_,
                   WeighedCell{boundsOf(blockPlace, kBlockBits), weights_}, scratch.rough,
                   scratch.blockCandidates);

    constexpr int kPlaces = 1 << kCellInBlockBits;
    Cell* cell = cells_.data() + block * kCellsPerBlock;
    for (int red = 0; red < kPlaces; ++red) {
        for (int green = 0; green < kPlaces; ++green) {
            for (int blue = 0; blue < kPlaces; ++blue, ++cell) {
                const int place[3] = {blockPlace[0] * kPlaces + red,
                                      blockPlace[1] * kPlaces + green,
                                      blockPlace[2] * kPlaces + blue};
                listCandidates(scratch.blockCandidates.data(),
                               scratch.blockCandidates.data() + scratch.blockCandidates.size(),
                               entries_, WeighedCell{boundsOf(place, kCellBits), weights_},
                               scratch.rough, scratch.kept);
                fillCell(*cell, scratch.kept, longLists_[block]);
            }
        }
    }
}

void NearestColorSearch::fillCell(Cell& cell, const std::vector<std::uint8_t>& kept,
                                  std::vector<std::uint32_t>& longLists) const {
    if (kept.empty()) {
        // No entry to choose: every lookup gives entry 0.
        cell = Cell{};
        return;
    }
    if (kept.size() <= kSlots) {
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            cell.index[slot] = kept[std::min(slot, kept.size() - 1)];
        }
        return;
    }
    // A block's long lists take at most 64 × 257 words, so the start fits.
    cell = markedCell(static_cast<std::uint16_t>(longLists.size()));
    longLists.push_back(static_cast<std::uint32_t>(kept.size()));
    for (std::uint8_t i : kept) longLists.push_back(entryWords_[i]);
}

}  // namespace host
