#include "LzwFriendlyColors.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "FilterLzwTable.hpp"
#include "ParallelTasks.hpp"

namespace animation {

namespace {

// Roots are never children, so code 0 can stand for none.
constexpr std::uint16_t kNoChild = 0;
// Transparency is the first symbol, as it is the first index of the table.
constexpr std::uint16_t kTransparentSymbol = 0;
// The tolerance stays below about 10 levels a channel however coarse the
// reduction, so that a heavily reduced frame cannot vanish into the one
// before it.
constexpr int kMaxTolerance = 300;
// The area is walked in parts of about this many pixels side by side, each
// as if the table started there. The filter's table fills and starts again
// every few ten thousand pixels anyway; the parts cost a few percent of the
// bytes on smooth frames and let large ones be walked on several threads.
constexpr std::size_t kPartPixels = std::size_t{1} << 15;

// The distinct colours of the changed pixels, numbered from 1.
class ColorSymbols {
public:
    // Open addressing at most half full.
    static constexpr std::size_t kSlots = 2 * kFilterIndexCount;

    // The colour's symbol, added if new; 0 once there are more colours than
    // one table holds.
    std::uint16_t add(Pixel color) {
        std::size_t slot = firstSlot(color);
        while (symbols_[slot] != 0) {
            if (colors_[symbols_[slot]] == color) return symbols_[slot];
            slot = (slot + 1) % kSlots;
        }
        if (count_ + 1 >= kFilterIndexCount) return 0;
        symbols_[slot] = std::uint16_t(++count_);
        colors_[count_] = color;
        return symbols_[slot];
    }
    // The colour's symbol, or 0 when it has none.
    std::uint16_t find(Pixel color) const {
        for (std::size_t slot = firstSlot(color); symbols_[slot] != 0; slot = (slot + 1) % kSlots) {
            if (colors_[symbols_[slot]] == color) return symbols_[slot];
        }
        return 0;
    }
    Pixel color(std::uint16_t symbol) const { return colors_[symbol]; }

private:
    static std::size_t firstSlot(Pixel color) {
        return std::size_t((color * 2654435761u) >> 23) % kSlots;
    }

    std::array<std::uint16_t, kSlots> symbols_{};
    std::array<Pixel, kFilterIndexCount> colors_{};
    std::uint32_t count_ = 0;
};

// The encoder's string table as a trie: each code's first child and next
// sibling, and the symbol a child appends.
class StringTrie {
public:
    StringTrie() { reset(); }

    std::uint16_t firstChild(std::uint16_t code) const { return firstChild_[code]; }
    std::uint16_t nextSibling(std::uint16_t code) const { return nextSibling_[code]; }
    std::uint16_t symbol(std::uint16_t code) const { return symbol_[code]; }
    // The child that appends transparency, looked up directly: unchanged
    // pixels can take nothing else.
    std::uint16_t transparentChild(std::uint16_t code) const { return transparentChild_[code]; }

    // The string of code followed by symbol gets the next code, or the
    // table starts again when it is full, as the encoder's does.
    void extend(std::uint16_t code, std::uint16_t symbol) {
        if (nextCode_ == giflimits::kMaxCodes) {
            reset();
            return;
        }
        const std::uint16_t child = std::uint16_t(nextCode_++);
        symbol_[child] = symbol;
        firstChild_[child] = kNoChild;
        transparentChild_[child] = kNoChild;
        nextSibling_[child] = firstChild_[code];
        firstChild_[code] = child;
        if (symbol == kTransparentSymbol) transparentChild_[code] = child;
    }

private:
    void reset() {
        std::fill(firstChild_.begin(), firstChild_.begin() + kFilterIndexCount, kNoChild);
        std::fill(transparentChild_.begin(), transparentChild_.begin() + kFilterIndexCount,
                  kNoChild);
        nextCode_ = kFilterFirstFreeCode;
    }

    std::array<std::uint16_t, giflimits::kMaxCodes> firstChild_{};
    std::array<std::uint16_t, giflimits::kMaxCodes> nextSibling_{};
    std::array<std::uint16_t, giflimits::kMaxCodes> symbol_{};
    std::array<std::uint16_t, giflimits::kMaxCodes> transparentChild_{};
    std::uint32_t nextCode_ = kFilterFirstFreeCode;
};

// One pixel as the walk sees it: the colour wanted, the colour already on
// screen, and which symbols may stand for it.
struct PixelChoice {
    enum class Kind : std::uint8_t { Transparent, Unchanged, Changed };

    Kind kind;
    Pixel wanted;
    Pixel onScreen;
    std::uint16_t wantedSymbol;  // of a changed pixel
    Pixel source;
    int limit;      // the squared distance from source a changed pixel may take
    int keptLimit;  // the same for the colour already on screen

    // The distance the symbol leaves, or -1 when it may not stand for the
    // pixel.
    int cost(std::uint16_t symbol, const ColorSymbols& symbols) const {
        switch (kind) {
            case Kind::Transparent:
            case Kind::Unchanged:
                return symbol == kTransparentSymbol ? 0 : -1;
            case Kind::Changed:
                break;
        }
        const bool kept = symbol == kTransparentSymbol;
        const Pixel shown = kept ? onScreen : symbols.color(symbol);
        if (!isOpaque(shown)) return -1;
        const int distance = squaredDistance(shown, source);
        return distance <= (kept ? keptLimit : limit) ? distance : -1;
    }
    // The symbol a string starts with when none can go on.
    std::uint16_t ownSymbol() const {
        return kind == Kind::Changed ? wantedSymbol : kTransparentSymbol;
    }
    Pixel shownFor(std::uint16_t symbol, const ColorSymbols& symbols) const {
        if (kind != Kind::Changed) return wanted;
        return symbol == kTransparentSymbol ? onScreen : symbols.color(symbol);
    }
};

// The longest run of pixels, from the first of pixels, that the table's
// strings going on from code can stand for; ties go to the smaller
// distance. Besides the first string that can go on from each one, the
// search tries at most kSearchBudget others.
class LongestMatch {
public:
    static constexpr int kSearchBudget = 8;

    LongestMatch(const StringTrie& trie, const ColorSymbols& symbols)
        : trie_(trie), symbols_(symbols) {}

    // The codes of the match, one per pixel; empty when no string goes on.
    const std::vector<std::uint16_t>& find(std::uint16_t code, const PixelChoice* pixels,
                                           std::size_t count) {
        best_.clear();
        path_.clear();
        bestCost_ = 0;
        budget_ = kSearchBudget;
        search(code, pixels, count, 0);
        return best_;
    }

private:
    // Follows the first string that can go on as far as it goes, trying
    // the others on the way within the budget; each string that can go no
    // further is a candidate.
    void search(std::uint16_t code, const PixelChoice* pixels, std::size_t count, long cost) {
        const std::size_t depth = path_.size();
        for (;;) {
            if (count == 0) break;
            if (pixels->kind != PixelChoice::Kind::Changed) {
                const std::uint16_t next = trie_.transparentChild(code);
                if (next == kNoChild) break;
                path_.push_back(next);
                code = next;
                ++pixels;
                --count;
                continue;
            }
            std::uint16_t next = kNoChild;
            int nextStep = 0;
            for (std::uint16_t child = trie_.firstChild(code); child != kNoChild;
                 child = trie_.nextSibling(child)) {
                const int step = pixels->cost(trie_.symbol(child), symbols_);
                if (step < 0) continue;
                if (next == kNoChild) {
                    next = child;
                    nextStep = step;
                    continue;
                }
                if (budget_-- <= 0) break;
                path_.push_back(child);
                search(child, pixels + 1, count - 1, cost + step);
                path_.pop_back();
            }
            if (next == kNoChild) break;
            path_.push_back(next);
            code = next;
            ++pixels;
            --count;
            cost += nextStep;
        }
        if (path_.size() > best_.size() || (path_.size() == best_.size() && cost < bestCost_)) {
            best_ = path_;
            bestCost_ = cost;
        }
        path_.resize(depth);
    }

    const StringTrie& trie_;
    const ColorSymbols& symbols_;
    std::vector<std::uint16_t> path_;
    std::vector<std::uint16_t> best_;
    long bestCost_ = 0;
    int budget_ = 0;
};

PixelChoice::Kind kindOf(Pixel wanted, Pixel onScreen) {
    if (!isOpaque(wanted)) return PixelChoice::Kind::Transparent;
    if (wanted == onScreen) return PixelChoice::Kind::Unchanged;
    return PixelChoice::Kind::Changed;
}

// The mean distance of the changed pixels of the area from their source,
// their colours numbered; nothing when they bring more colours than one
// table holds.
std::optional<double> numberChangedColors(const AreaPixels& source, const AreaPixels* base,
                                          const Canvas& shown, const Rect& area,
                                          ColorSymbols& symbols) {
    // Summed as an integer: no sum of squared distances of a GIF's pixels
    // comes near 2^53, so it is the sum that adding doubles gives.
    std::uint64_t error = 0;
    std::size_t changed = 0;
    // The colour numbered last: a run of one colour is numbered once.
    Pixel numbered = kTransparentPixel;
    const std::int32_t baseLeft = base ? base->area().left : 0;
    const std::int32_t sourceLeft = source.area().left;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const Pixel* wanted = shown.row(y);
        const Pixel* before = base ? base->row(y) : nullptr;
        const Pixel* from = source.row(y);
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const Pixel shownBefore = before ? before[x - baseLeft] : kTransparentPixel;
            if (kindOf(wanted[x], shownBefore) != PixelChoice::Kind::Changed) continue;
            if (wanted[x] != numbered && symbols.add(wanted[x]) == 0) return std::nullopt;
            numbered = wanted[x];
            error += std::uint64_t(squaredDistance(wanted[x], from[x - sourceLeft]));
            ++changed;
        }
    }
    return changed == 0 ? 0 : double(error) / double(changed);
}

// The pixels of the area in the order the filter compresses them, held a
// window at a time: a search never looks further ahead than one string,
// and no string is longer than the table has codes.
class PixelWindow {
public:
    static constexpr std::size_t kLookahead = giflimits::kMaxCodes;
    static constexpr std::size_t kCapacity = 4 * giflimits::kMaxCodes;

    PixelWindow(const AreaPixels& source, const AreaPixels* base, const Canvas& shown,
                const Rect& area, int tolerance, int keptColorMargin, const ColorSymbols& symbols,
                std::vector<PixelChoice>& buffer)
        : source_(source),
          base_(base),
          shown_(shown),
          area_(area),
          width_(std::size_t(area.width())),
          count_(width_ * std::size_t(area.height())),
          tolerance_(tolerance),
          keptColorMargin_(keptColorMargin),
          symbols_(symbols),
          buffer_(buffer) {
        buffer_.resize(std::min(count_, kCapacity));
    }

    std::size_t count() const { return count_; }

    // The pixels from i on, as far as a string from i can reach.
    const PixelChoice* from(std::size_t i) {
        if (i + kLookahead > end_ && end_ < count_) slideTo(i);
        return buffer_.data() + (i - first_);
    }
    std::size_t reachableFrom(std::size_t i) const { return end_ - i; }

private:
    void slideTo(std::size_t i) {
        const std::size_t kept = end_ - i;
        std::copy(buffer_.begin() + std::ptrdiff_t(i - first_),
                  buffer_.begin() + std::ptrdiff_t(end_ - first_), buffer_.begin());
        first_ = i;
        const std::size_t newEnd = std::min(count_, first_ + buffer_.size());
        // Read row by row from where the window ended.
        PixelChoice* out = buffer_.data() + kept;
        std::size_t k = end_;
        std::int32_t y = area_.top + std::int32_t(k / width_);
        std::int32_t x = area_.left + std::int32_t(k % width_);
        while (k < newEnd) {
            const std::int32_t rowEnd =
                std::int32_t(std::min<std::size_t>(area_.right, std::size_t(x) + (newEnd - k)));
            // The canvas's rows start at column 0, the areas' at their left.
            const Pixel* wanted = shown_.row(y);
            const Pixel* before = base_ ? base_->row(y) : nullptr;
            const std::int32_t beforeLeft = base_ ? base_->area().left : 0;
            const Pixel* from = source_.row(y);
            const std::int32_t fromLeft = source_.area().left;
            for (; x < rowEnd; ++x, ++k) {
                *out++ = choiceOf(wanted[x], before ? before[x - beforeLeft] : kTransparentPixel,
                                  from[x - fromLeft]);
            }
            x = area_.left;
            ++y;
        }
        end_ = newEnd;
    }

    PixelChoice choiceOf(Pixel wanted, Pixel before, Pixel source) const {
        PixelChoice pixel{kindOf(wanted, before), wanted, before, kTransparentSymbol, source, 0, 0};
        if (pixel.kind == PixelChoice::Kind::Changed) {
            pixel.wantedSymbol = symbols_.find(wanted);
            const int own = squaredDistance(wanted, pixel.source);
            pixel.limit = std::max(tolerance_, own);
            pixel.keptLimit =
                std::max(pixel.limit, std::min(own + keptColorMargin_, kMaxTolerance));
        }
        return pixel;
    }

    const AreaPixels& source_;
    const AreaPixels* base_;
    const Canvas& shown_;
    Rect area_;
    std::size_t width_;
    std::size_t count_;
    int tolerance_;
    int keptColorMargin_;
    const ColorSymbols& symbols_;
    std::vector<PixelChoice>& buffer_;
    std::size_t first_ = 0;
    std::size_t end_ = 0;
};

// The symbols chosen so far, one pixel after another: the last one and
// those of the row above.
class ChosenNeighbours {
public:
    explicit ChosenNeighbours(std::size_t width, std::vector<std::uint16_t>& above)
        : width_(width), above_(above) {
        above_.assign(width, kNoNeighbour);
    }

    static constexpr std::uint16_t kNoNeighbour = 0xFFFF;

    void choose(std::uint16_t symbol) {
        above_[column_] = symbol;
        left_ = symbol;
        if (++column_ == width_) column_ = 0;
    }
    std::uint16_t left() const { return left_; }
    // The symbol above the pixel chosen next.
    std::uint16_t above() const { return above_[column_]; }

private:
    std::size_t width_;
    std::vector<std::uint16_t>& above_;
    std::size_t column_ = 0;
    std::uint16_t left_ = kNoNeighbour;
};

// The symbol a new string starts with at pixel i: of the pixel's own
// colour, transparency and the colours just left of it and above it, the one
// whose strings then go on for longest (ties to the smaller distance).
std::uint16_t startSymbol(LongestMatch& longest, const ColorSymbols& symbols, PixelWindow& window,
                          const ChosenNeighbours& neighbours, std::size_t i) {
    const PixelChoice& pixel = *window.from(i);
    const std::uint16_t own = pixel.ownSymbol();
    if (pixel.kind != PixelChoice::Kind::Changed) return own;
    const PixelChoice* rest = window.from(i) + 1;
    const std::size_t restCount = window.reachableFrom(i) - 1;
    std::uint16_t best = own;
    std::size_t bestLength = longest.find(own, rest, restCount).size();
    int bestCost = pixel.cost(own, symbols);
    const std::uint16_t tried[] = {own, kTransparentSymbol, neighbours.left(), neighbours.above()};
    for (std::size_t t = 1; t < std::size(tried); ++t) {
        const std::uint16_t symbol = tried[t];
        // A symbol tried already lost to the best, or is it.
        if (symbol == ChosenNeighbours::kNoNeighbour ||
            std::find(tried, tried + t, symbol) != tried + t) {
            continue;
        }
        const int cost = pixel.cost(symbol, symbols);
        if (cost < 0) continue;
        const std::size_t length = longest.find(symbol, rest, restCount).size();
        if (length > bestLength || (length == bestLength && cost < bestCost)) {
            best = symbol;
            bestLength = length;
            bestCost = cost;
        }
    }
    return best;
}

// Chooses the colours of one part of the area as if the filter's table
// started there.
void choosePart(const AreaPixels& source, const AreaPixels* base, const Rect& part, int tolerance,
                int keptColorMargin, const ColorSymbols& symbols, std::vector<PixelChoice>& buffer,
                std::vector<std::uint16_t>& above, Canvas& shown) {
    PixelWindow window(source, base, shown, part, tolerance, keptColorMargin, symbols, buffer);
    ChosenNeighbours neighbours(std::size_t(part.width()), above);
    // Pixels are written as they are chosen, one after another; the window
    // has read them before.
    std::int32_t x = part.left;
    std::int32_t y = part.top;
    const auto choose = [&](std::size_t i, std::uint16_t symbol) {
        shown.at(x, y) = window.from(i)->shownFor(symbol, symbols);
        neighbours.choose(symbol);
        if (++x == part.right) {
            x = part.left;
            ++y;
        }
    };
    StringTrie trie;
    LongestMatch longest(trie, symbols);
    std::uint16_t current = window.from(0)->ownSymbol();
    choose(0, current);
    for (std::size_t i = 1; i < window.count();) {
        const std::vector<std::uint16_t>& match =
            longest.find(current, window.from(i), window.reachableFrom(i));
        for (const std::uint16_t code : match) choose(i++, trie.symbol(code));
        if (!match.empty()) current = match.back();
        if (i == window.count()) break;
        const std::uint16_t symbol = startSymbol(longest, symbols, window, neighbours, i);
        trie.extend(current, symbol);
        choose(i++, symbol);
        current = symbol;
    }
}

}  // namespace

struct LzwFriendlyColors::Scratch {
    std::vector<PixelChoice> window;
    std::vector<std::uint16_t> above;
};

LzwFriendlyColors::LzwFriendlyColors(double errorFactor, std::size_t maxWorkers,
                                     int keptColorMargin)
    : errorFactor_(errorFactor),
      keptColorMargin_(keptColorMargin),
      maxWorkers_(std::max<std::size_t>(1, maxWorkers)) {}

LzwFriendlyColors::~LzwFriendlyColors() = default;

void LzwFriendlyColors::apply(const AreaPixels& source, const AreaPixels* base, Canvas& shown,
                              double leastMeanError) {
    if (errorFactor_ <= 0) return;
    const Rect area = base ? differingArea(*base, shown) : source.area();
    if (area.isEmpty()) return;
    ColorSymbols symbols;
    const std::optional<double> meanError = numberChangedColors(source, base, shown, area, symbols);
    if (!meanError) return;
    const int tolerance =
        std::min(int(errorFactor_ * std::max(*meanError, leastMeanError)), kMaxTolerance);
    // Parts of a fixed size, so that the colours do not depend on the number
    // of workers.
    const std::int32_t partRows =
        std::max<std::int32_t>(1, std::int32_t(kPartPixels / std::size_t(area.width())));
    const std::size_t partCount = std::size_t((area.height() + partRows - 1) / partRows);
    const host::ParallelTasks parts(partCount, maxWorkers_);
    scratch_.resize(std::max(scratch_.size(), parts.workerCount()));
    parts.run([&](std::size_t index, std::size_t worker) {
        Rect part = area;
        part.top = area.top + std::int32_t(index) * partRows;
        part.bottom = std::min(area.bottom, part.top + partRows);
        Scratch& scratch = scratch_[worker];
        choosePart(source, base, part, tolerance, keptColorMargin_, symbols, scratch.window,
                   scratch.above, shown);
    });
}

}  // namespace animation
