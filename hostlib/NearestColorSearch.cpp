#include "hostlib/NearestColorSearch.hpp"

#include <algorithm>

#include "hostlib/ParallelTasks.hpp"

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

int channelOf(const PaletteEntry& entry, int channel) {
    return channel == 0 ? entry.red : channel == 1 ? entry.green : entry.blue;
}

// Least and greatest squared distance from an entry to the cell.
int leastDistance(const PaletteEntry& entry, const CellBounds& cell) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int value = channelOf(entry, c);
        sum += value < cell.low[c]    ? square(cell.low[c] - value)
               : value > cell.high[c] ? square(value - cell.high[c])
                                      : 0;
    }
    return sum;
}
int greatestDistance(const PaletteEntry& entry, const CellBounds& cell) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int value = channelOf(entry, c);
        sum += std::max(square(value - cell.low[c]), square(cell.high[c] - value));
    }
    return sum;
}

// Least over the cell of d(colour, loser)² - d(colour, winner)². The
// difference is linear in the colour, so each channel's least lies at one
// end of the cell's range.
int leastAdvantage(const PaletteEntry& winner, const PaletteEntry& loser, const CellBounds& cell) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int w = channelOf(winner, c);
        const int l = channelOf(loser, c);
        const auto advantage = [w, l](int value) { return square(value - l) - square(value - w); };
        sum += std::min(advantage(cell.low[c]), advantage(cell.high[c]));
    }
    return sum;
}

// True when the winner is at least as near as the loser to every colour of
// the cell and wins all ties there, strictly nearer or lower in index.
bool beatsEverywhere(std::uint8_t winner, std::uint8_t loser,
                     const std::vector<PaletteEntry>& entries, const CellBounds& cell) {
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
                    const std::vector<PaletteEntry>& entries, const CellBounds& cell,
                    std::vector<std::uint8_t>& rough, std::vector<std::uint8_t>& kept) {
    // Cheap first cut: an entry whose least distance to the cell exceeds
    // some entry's greatest distance is never nearest there.
    int bound = std::numeric_limits<int>::max();
    for (const std::uint8_t* i = pool; i != poolEnd; ++i) {
        bound = std::min(bound, greatestDistance(entries[*i], cell));
    }
    rough.clear();
    for (const std::uint8_t* i = pool; i != poolEnd; ++i) {
        if (leastDistance(entries[*i], cell) <= bound) rough.push_back(*i);
    }
    // Then drop every entry that one other entry beats on the whole cell.
    kept.clear();
    for (std::uint8_t loser : rough) {
        const bool beaten = std::any_of(rough.begin(), rough.end(), [&](std::uint8_t winner) {
            return winner != loser && beatsEverywhere(winner, loser, entries, cell);
        });
        if (!beaten) kept.push_back(loser);
    }
}

}  // namespace

NearestColorSearch::NearestColorSearch(const std::vector<PaletteEntry>& palette,
                                       std::size_t firstIndex)
    : entries_(palette.begin(), palette.begin() + std::min<std::size_t>(palette.size(), 256)),
      entryWords_(256),
      cells_(kCellCount, markedCell(kUnlisted)),
      longLists_(kBlockCount) {
    for (std::size_t i = 0; i < entryWords_.size(); ++i) {
        entryWords_[i] =
            packedCandidate(std::uint8_t(i), i < entries_.size() ? entries_[i] : PaletteEntry{});
    }
    for (std::size_t i = std::min(firstIndex, entries_.size()); i < entries_.size(); ++i) {
        selectable_.push_back(static_cast<std::uint8_t>(i));
    }
}

void NearestColorSearch::listEveryCell(std::size_t maxWorkers) {
    constexpr std::size_t kBlocksPerTask = 64;
    const ParallelTasks tasks(kBlockCount / kBlocksPerTask, maxWorkers);
    std::vector<Scratch> scratch(tasks.workerCount());
    tasks.run([&](std::size_t task, std::size_t worker) {
        for (std::size_t block = task * kBlocksPerTask; block < (task + 1) * kBlocksPerTask;
             ++block) {
            if (isUnlisted(cells_[block * kCellsPerBlock])) {
                listBlock(block, scratch[worker]);
            }
        }
    });
}

std::uint32_t NearestColorSearch::nearestOutsideCell(std::size_t cell, int red, int green,
                                                     int blue) {
    const std::size_t block = cell / kCellsPerBlock;
    if (isUnlisted(cells_[cell])) {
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

void NearestColorSearch::listBlock(std::size_t block, Scratch& scratch) {
    constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;
    const int blockPlace[3] = {int(block >> (2 * kBlockBits)),
                               int((block >> kBlockBits) & kBlockMask), int(block & kBlockMask)};
    listCandidates(selectable_.data(), selectable_.data() + selectable_.size(), entries_,
                   boundsOf(blockPlace, kBlockBits), scratch.rough, scratch.blockCandidates);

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
                               entries_, boundsOf(place, kCellBits), scratch.rough, scratch.kept);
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
