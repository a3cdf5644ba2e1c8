#include "FramePatch.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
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
// Rows one task of the writing of a patch's bitmap takes.
constexpr std::int32_t kPatchRows = 64;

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

enum class Unchanged {
    // Drawn again: no mask.
    Drawn,
    // Transparent.
    Hidden,
    // Transparent, except where drawing it continues a run of its colour
    // just drawn, which LZW codes more cheaply than a change to transparency.
    HiddenBetweenRuns,
};

IndexedPatch indexPatch(const AreaPixels* base, const AreaPixels& target, Unchanged unchanged,
                        std::size_t maxEntries) {
    const Rect& area = target.area();
    IndexedPatch patch;
    const bool masked = unchanged != Unchanged::Drawn;
    patch.masked = masked;
    // Without a mask every entry can hold a colour.
    const std::size_t limit = masked ? frameColors(maxEntries) : maxEntries;
    host::DistinctColorTable colors(limit);
    const std::size_t firstIndex = masked ? 1 : 0;
    patch.indices.resize(std::size_t(area.width()) * std::size_t(area.height()));
    std::uint8_t* index = patch.indices.data();
    // The colour indexed last: a run of it needs no look-up.
    Pixel indexedColor = kTransparentPixel;
    std::uint8_t indexedIndex = kTransparentIndex;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* before = base ? base->row(y) : nullptr;
        const Pixel* after = target.row(y);
        Pixel drawnBefore = kTransparentPixel;
        for (std::int32_t x = 0; x < area.width(); ++x) {
            const Pixel shownBefore = before ? before[x] : kTransparentPixel;
            bool hide = !isOpaque(after[x]) || (masked && shownBefore == after[x]);
            if (hide && unchanged == Unchanged::HiddenBetweenRuns && isOpaque(after[x]) &&
                after[x] == drawnBefore) {
                hide = false;
            }
            drawnBefore = hide ? kTransparentPixel : after[x];
            if (hide && !masked) {
                patch.valid = false;
                return patch;
            }
            if (hide) {
                *index++ = kTransparentIndex;
                continue;
            }
            if (after[x] != indexedColor) {
                const std::optional<std::uint8_t> added = colors.addedIndexOf(colorOf(after[x]));
                if (!added) {
                    patch.valid = false;
                    return patch;
                }
                indexedColor = after[x];
                indexedIndex = std::uint8_t(firstIndex + *added);
            }
            *index++ = indexedIndex;
        }
    }
    patch.entries = firstIndex + colors.colors().size();
    return patch;
}

// The bytes of the frame's colour table and image data.
std::size_t frameBytes(const IndexedPatch& patch, bool compactTables) {
    const ColorTableCost cost = colorTableCost(patch.entries, compactTables);
    return cost.tableBytes + estimateLzwBytes(patch.indices, cost.minimumCodeSize);
}

host::MaskedBitmap patchBitmap(const AreaPixels& target, const IndexedPatch& patch) {
    const Rect& area = target.area();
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
    // Rows go on their own, so bands of them are written side by side.
    std::uint8_t* const rgbRows = bitmap.mutableRow(0);
    const std::size_t rgbStride = bitmap.stride();
    std::uint8_t* const maskRows = masked ? mask.mutableRow(0) : nullptr;
    const std::size_t maskStride = masked ? mask.stride() : 0;
    const host::ParallelTasks bands(std::size_t((size.height + kPatchRows - 1) / kPatchRows),
                                    host::kConversionWorkers);
    bands.run([&](std::size_t band, std::size_t) {
        const std::int32_t top = std::int32_t(band) * kPatchRows;
        for (std::int32_t y = top; y < std::min(size.height, top + kPatchRows); ++y) {
            std::uint8_t* rgb = rgbRows + std::size_t(y) * rgbStride;
            std::uint8_t* maskRow = masked ? maskRows + std::size_t(y) * maskStride : nullptr;
            const Pixel* after = target.row(area.top + y);
            std::size_t i = std::size_t(y) * std::size_t(size.width);
            for (std::int32_t x = 0; x < size.width; ++x, ++i) {
                const bool hidden = patch.hidden(i);
                const Pixel pixel = hidden ? fill : after[x];
                rgb[3 * std::size_t(x)] = host::redOf(pixel);
                rgb[3 * std::size_t(x) + 1] = host::greenOf(pixel);
                rgb[3 * std::size_t(x) + 2] = host::blueOf(pixel);
                if (hidden) maskRow[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
        }
    });
    return masked ? host::MaskedBitmap(std::move(bitmap), std::move(mask))
                  : host::MaskedBitmap(std::move(bitmap));
}

}  // namespace

std::optional<host::MaskedBitmap> buildFramePatch(const AreaPixels* base, const AreaPixels& target,
                                                  std::size_t maxEntries, bool compactTables,
                                                  bool withTransparency) {
    // The three ways are tried at once.
    constexpr Unchanged kWays[] = {Unchanged::Hidden, Unchanged::HiddenBetweenRuns,
                                   Unchanged::Drawn};
    constexpr std::size_t kWayCount = std::size(kWays);
    std::array<IndexedPatch, kWayCount> patches;
    std::array<std::size_t, kWayCount> bytes{};
    const host::ParallelTasks ways(kWayCount, kWayCount);
    ways.run([&](std::size_t way, std::size_t) {
        patches[way] = indexPatch(base, target, kWays[way], maxEntries);
        if (patches[way].valid) bytes[way] = frameBytes(patches[way], compactTables);
    });
    const IndexedPatch& hidden = patches[0];
    const IndexedPatch& runs = patches[1];
    const IndexedPatch& drawn = patches[2];
    // Drawn again, every entry can hold a colour, but none is transparent.
    if (!hidden.valid) {
        return drawn.valid && !withTransparency ? std::optional(patchBitmap(target, drawn))
                                                : std::nullopt;
    }
    if (drawn.valid && !withTransparency && bytes[2] <= std::min(bytes[0], bytes[1])) {
        return patchBitmap(target, drawn);
    }
    return patchBitmap(target, bytes[1] < bytes[0] ? runs : hidden);
}

}  // namespace animation
