#include "ScreenColors.hpp"

namespace animation {

namespace {

// Colours counted one by one at most: a few hundred KiB of table.
constexpr std::size_t kMaxCountedColors = 4096;

}  // namespace

void ScreenColors::count(const Canvas& screen) {
    counts_.clear();
    exact_ = true;
    const std::vector<Pixel>& pixels = screen.pixels;
    for (std::size_t i = 0; i < pixels.size();) {
        // A run of one colour is one look-up.
        std::size_t end = i + 1;
        while (end < pixels.size() && pixels[end] == pixels[i]) ++end;
        if (isOpaque(pixels[i])) counts_[pixels[i]] += end - i;
        i = end;
        if (counts_.size() > kMaxCountedColors) {
            exact_ = false;
            countedColors_ = counts_.size();
            changedSince_ = 0;
            counts_.clear();
            return;
        }
    }
}

void ScreenColors::change(Pixel from, Pixel to) {
    if (isOpaque(from)) {
        const auto found = counts_.find(from);
        if (--found->second == 0) counts_.erase(found);
    }
    if (isOpaque(to)) ++counts_[to];
}

void ScreenColors::update(const Canvas& screen, const CanvasPatch& before) {
    const Rect& area = before.area;
    const std::uint64_t areaPixels = std::uint64_t(area.width()) * std::uint64_t(area.height());
    if (exact_) {
        for (std::int32_t y = area.top; y < area.bottom && exact_; ++y) {
            const Pixel* old = before.row(y);
            const Pixel* now = screen.row(y) + area.left;
            for (std::int32_t x = 0; x < area.width(); ++x) {
                if (old[x] != now[x]) change(old[x], now[x]);
            }
            if (counts_.size() > kMaxCountedColors) {
                // The rest of the area may take colours away again.
                exact_ = false;
                countedColors_ = counts_.size();
                changedSince_ = areaPixels;
                counts_.clear();
            }
        }
    } else {
        changedSince_ += areaPixels;
    }
    // Every changed pixel may have taken one colour away.
    if (!exact_ && countedColors_ <= changedSince_ + maxColors_) count(screen);
}

bool ScreenColors::exceeded() const {
    if (exact_) return counts_.size() > maxColors_;
    return countedColors_ > changedSince_ + maxColors_;
}

}  // namespace animation
