#include "OptionSuggestion.hpp"

#include <algorithm>
#include <vector>

#include "OptionTable.hpp"

namespace cli {

namespace {

// Edits allowed are a third of the name's letters, at least two: enough for
// a dropped letter or a swap, not enough to turn one word into another.
constexpr std::size_t kMinEditsAllowed = 2;
constexpr std::size_t kLettersPerEdit = 3;

// Insertions, deletions, substitutions and swaps of neighbours.
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> cost((a.size() + 1) * columns);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
        return cost[i * columns + j];
    };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) =
                std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(a.size(), b.size());
}

}  // namespace

std::optional<std::string_view> suggestOption(std::string_view unknown) {
    const std::string_view name = unknown.substr(0, unknown.find('='));
    std::optional<std::string_view> best;
    const std::size_t letters = name.size() - std::min(name.find_first_not_of('-'), name.size());
    std::size_t bestDistance = std::max(kMinEditsAllowed, letters / kLettersPerEdit) + 1;
    for (const OptionEntry& entry : optionTable()) {
        // An abbreviation of exactly the start of a name is as good as a typo.
        const bool abbreviation = name.size() > 3 && entry.longName.rfind(name, 0) == 0;
        const std::size_t distance = abbreviation ? 1 : editDistance(name, entry.longName);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entry.longName;
        }
    }
    return best;
}

}  // namespace cli
