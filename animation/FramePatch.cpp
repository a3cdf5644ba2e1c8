#include "FramePatch.hpp"

#include <array>
#include <cstring>
#include <optional>

#include "AnimationPalette.hpp"
#include "ColorTableCost.hpp"
#include "DistinctColorTable.hpp"
#include "LzwSizeEstimate.hpp"
#include "ParallelTasks.hpp"

namespace animation {

namespace {

// The index the filter gives transparent pixels, first in the table.
constexpr std::uint8_t kTransparentIndex = 0;

// Palette indices in first-appearance order, as the filter numbers the
// colours of a frame; masked pixels take kTransparentIndex, which no colour
// of a masked patch takes.
struct IndexedPatch {
    std::vector<std::uint8_t> indices;
    // Colour-table entries the filter gives the patch, transparency included.
    std::size_t entries = 0;
    bool masked = false;
    bool valid = true;

    bool hidden(std::size_t i) const { return masked && indices[i] == kTransparentIndex; }
};

// Numbers the colours of a patch in first-appearance order, as the filter
// does, colours after firstIndex.
class PatchColors {
public:
    PatchColors(std::size_t limit, std::size_t firstIndex) : colors_(limit), first_(firstIndex) {}

    // The colour's index; nothing once the patch needs more colours than
    // the limit.
    std::optional<std::uint8_t> indexOf(Pixel color) {
        if (color != last_) {
            const std::optional<std::uint8_t> added = colors_.addedIndexOf(colorOf(color));
            if (!added) return std::nullopt;
            last_ = color;
            lastIndex_ = std::uint8_t(first_ + *added);
        }
        return lastIndex_;
    }
    std::size_t entries() const { return first_ + colors_.colors().size(); }

private:
    host::DistinctColorTable colors_;
    std::size_t first_;
    // The colour indexed last: a run of it needs no look-up.
    Pixel last_ = kTransparentPixel;
    std::uint8_t lastIndex_ = kTransparentIndex;
};

// Every pixel drawn again; not valid when a pixel of the area must be
// transparent.
IndexedPatch indexDrawnPatch(const Canvas& target, const Rect& area, std::size_t maxEntries) {
    IndexedPatch patch;
    PatchColors colors(maxEntries, 0);
    patch.indices.resize(std::size_t(area.width()) * std::size_t(area.height()));
    std::uint8_t* index = patch.indices.data();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* after = target.row(y);
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const std::optional<std::uint8_t> found =
                isOpaque(after[x]) ? colors.indexOf(after[x]) : std::nullopt;
            if (!found) {
                patch.valid = false;
                return patch;
            }
            *index++ = *found;
        }
    }
    patch.entries = colors.entries();
    return patch;
}

// The two masked patches: hidden, where every unchanged pixel is
// transparent, and runs, where an unchanged pixel is drawn when it
// continues a run of its colour just drawn, which LZW codes more cheaply
// than a change to transparency. Such a pixel repeats the colour left of
// it, so both number their colours alike and are made in one pass.
// Returns whether they differ.
bool indexMaskedPatches(const Canvas& base, const Canvas& target, const Rect& area,
                        std::size_t maxEntries, IndexedPatch& hidden, IndexedPatch& runs) {
    hidden.masked = runs.masked = true;
    PatchColors colors(frameColors(maxEntries), 1);
    const std::size_t count = std::size_t(area.width()) * std::size_t(area.height());
    hidden.indices.resize(count);
    runs.indices.resize(count);
    std::uint8_t* hiddenIndex = hidden.indices.data();
    std::uint8_t* runIndex = runs.indices.data();
    bool differ = false;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* before = base.row(y);
        const Pixel* after = target.row(y);
        // The colour runs drew at the pixel before.
        Pixel drawnBefore = kTransparentPixel;
        for (std::int32_t x = area.left; x < area.right; ++x, ++hiddenIndex, ++runIndex) {
            if (isOpaque(after[x]) && before[x] != after[x]) {
                const std::optional<std::uint8_t> found = colors.indexOf(after[x]);
                if (!found) {
                    hidden.valid = runs.valid = false;
                    return false;
                }
                *hiddenIndex = *runIndex = *found;
                drawnBefore = after[x];
                continue;
            }
            *hiddenIndex = kTransparentIndex;
            if (isOpaque(after[x]) && after[x] == drawnBefore) {
                *runIndex = runIndex[-1];
                differ = true;
            } else {
                *runIndex = kTransparentIndex;
                drawnBefore = kTransparentPixel;
            }
        }
    }
    hidden.entries = runs.entries = colors.entries();
    return differ;
}

// The bytes of the frame's colour table and image data.
std::size_t frameBytes(const IndexedPatch& patch, bool compactTables) {
    const ColorTableCost cost = colorTableCost(patch.entries, compactTables);
    return cost.tableBytes + estimateLzwBytes(patch.indices, cost.minimumCodeSize);
}

host::MaskedBitmap patchBitmap(const Canvas& target, const Rect& area, const IndexedPatch& patch) {
    const bool masked = patch.masked;
    const host::Size size{area.width(), area.height()};
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    host::HostBitmap mask;
    if (masked) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
    // Hidden pixels repeat the first visible colour, or black when none is.
    Pixel fill = opaquePixel(0);
    for (std::size_t i = 0; i < patch.indices.size(); ++i) {
        if (patch.hidden(i)) continue;
        const std::int32_t width = area.width();
        fill = target.at(area.left + std::int32_t(i % std::size_t(width)),
                         area.top + std::int32_t(i / std::size_t(width)));
        break;
    }
    std::size_t i = 0;
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* rgb = bitmap.mutableRow(y);
        std::uint8_t* maskRow = masked ? mask.mutableRow(y) : nullptr;
        const Pixel* after = target.row(area.top + y) + area.left;
        for (std::int32_t x = 0; x < size.width; ++x, ++i) {
            const bool hidden = patch.hidden(i);
            const Pixel pixel = hidden ? fill : after[x];
            rgb[3 * std::size_t(x)] = host::redOf(pixel);
            rgb[3 * std::size_t(x) + 1] = host::greenOf(pixel);
            rgb[3 * std::size_t(x) + 2] = host::blueOf(pixel);
            if (hidden) maskRow[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    return masked ? host::MaskedBitmap(std::move(bitmap), std::move(mask))
                  : host::MaskedBitmap(std::move(bitmap));
}

}  // namespace

std::optional<host::MaskedBitmap> buildFramePatch(const Canvas& base, const Canvas& target,
                                                  const Rect& area, std::size_t maxEntries,
                                                  bool compactTables) {
    IndexedPatch hidden;
    IndexedPatch runs;
    IndexedPatch drawn;
    bool runsDiffer = false;
    // The masked patches and the drawn one are indexed at once, then the
    // bytes of those that can be chosen are counted at once.
    const host::ParallelTasks indexing(2, 2);
    indexing.run([&](std::size_t way, std::size_t) {
        if (way == 0) {
            runsDiffer = indexMaskedPatches(base, target, area, maxEntries, hidden, runs);
        } else {
            drawn = indexDrawnPatch(target, area, maxEntries);
        }
    });
    if (!hidden.valid) return std::nullopt;
    std::array<const IndexedPatch*, 3> counted{};
    std::size_t countedWays = 0;
    counted[countedWays++] = &hidden;
    if (runsDiffer) counted[countedWays++] = &runs;
    if (drawn.valid) counted[countedWays++] = &drawn;
    std::array<std::size_t, 3> bytes{};
    const host::ParallelTasks counting(countedWays, countedWays);
    counting.run([&](std::size_t way, std::size_t) {
        bytes[way] = frameBytes(*counted[way], compactTables);
    });
    const std::size_t hiddenBytes = bytes[0];
    // Runs the same as hidden cost the same, and hidden wins the tie.
    const std::size_t runBytes = runsDiffer ? bytes[1] : hiddenBytes;
    if (drawn.valid && bytes[countedWays - 1] <= std::min(hiddenBytes, runBytes)) {
        return patchBitmap(target, area, drawn);
    }
    return patchBitmap(target, area, runBytes < hiddenBytes ? runs : hidden);
}

}  // namespace animation
