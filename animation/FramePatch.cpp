#include "FramePatch.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <optional>

#include "AnimationPalette.hpp"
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

IndexedPatch indexPatch(const Canvas& base, const Canvas& target, const Rect& area,
                        Unchanged unchanged, std::size_t maxEntries) {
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
        const Pixel* before = base.row(y);
        const Pixel* after = target.row(y);
        Pixel drawnBefore = kTransparentPixel;
        for (std::int32_t x = area.left; x < area.right; ++x) {
            bool hide = !isOpaque(after[x]) || (masked && before[x] == after[x]);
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
    return patch;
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
                                                  bool withTransparency) {
    // The three ways are tried at once.
    constexpr Unchanged kWays[] = {Unchanged::Hidden, Unchanged::HiddenBetweenRuns,
                                   Unchanged::Drawn};
    constexpr std::size_t kWayCount = std::size(kWays);
    std::array<IndexedPatch, kWayCount> patches;
    std::array<std::size_t, kWayCount> bytes{};
    const host::ParallelTasks ways(kWayCount, kWayCount);
    ways.run([&](std::size_t way, std::size_t) {
        patches[way] = indexPatch(base, target, area, kWays[way], maxEntries);
        if (patches[way].valid) bytes[way] = estimateLzwBytes(patches[way].indices);
    });
    const IndexedPatch& hidden = patches[0];
    const IndexedPatch& runs = patches[1];
    const IndexedPatch& drawn = patches[2];
    if (!hidden.valid) return std::nullopt;
    if (drawn.valid && !withTransparency && bytes[2] <= std::min(bytes[0], bytes[1])) {
        return patchBitmap(target, area, drawn);
    }
    return patchBitmap(target, area, bytes[1] < bytes[0] ? runs : hidden);
}

}  // namespace animation
