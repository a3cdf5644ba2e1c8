#include "ErrorImportance.hpp"

#include <algorithm>
#include <cmath>

#include "Geometry.hpp"
#include "NearestColorSearch.hpp"
#include "ParallelTasks.hpp"

namespace host {

namespace {

// Colours one task of the lookups takes.
constexpr std::size_t kColorsPerTask = 4096;

int level(float value) {
    return int(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<WeightedColor> weighedByError(const std::vector<WeightedColor>& colors,
                                          const std::vector<WeightedColor>& centres, float scale,
                                          std::size_t maxWorkers) {
    // The nearest centre is found among the centres rounded to levels, then
    // measured exactly: a centre a fraction of a level farther than the
    // nearest changes a colour's count by a fraction of a level squared.
    std::vector<PaletteEntry> entries;
    entries.reserve(centres.size());
    for (const WeightedColor& c : centres) {
        entries.push_back({std::uint8_t(level(c.red)), std::uint8_t(level(c.green)),
                           std::uint8_t(level(c.blue))});
    }
    NearestColorSearch search(entries, 0);
    for (const WeightedColor& c : colors)
        search.markNeeded(level(c.red), level(c.green), level(c.blue));
    search.listNeededCells(maxWorkers);

    std::vector<WeightedColor> weighed = colors;
    const ParallelTasks tasks((colors.size() + kColorsPerTask - 1) / kColorsPerTask, maxWorkers);
    tasks.run([&](std::size_t task, std::size_t) {
        const std::size_t end = std::min(colors.size(), (task + 1) * kColorsPerTask);
        for (std::size_t i = task * kColorsPerTask; i < end; ++i) {
            WeightedColor& c = weighed[i];
            const WeightedColor& centre =
                centres[search.nearest(level(c.red), level(c.green), level(c.blue))];
            const float red = c.red - centre.red, green = c.green - centre.green,
                        blue = c.blue - centre.blue;
            c.weight *= 1 + (red * red + green * green + blue * blue) / scale;
        }
    });
    return weighed;
}

}  // namespace host
