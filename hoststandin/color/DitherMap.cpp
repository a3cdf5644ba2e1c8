#include "DitherMap.hpp"

#include <algorithm>
#include <utility>

namespace host {

namespace {

// A run of one nearest entry scores this much for each of its pixels and
// this much for each pixel above or below it that has the same entry; a
// score of kFullScore or more gives full strength, less gives its share. A
// lone pixel whose entry is nowhere beside it gets a sixth, one inside a
// run of four with matching rows around it full strength.
constexpr int kRunScore = 10;
constexpr int kNeighbourScore = 15;
constexpr int kFullScore = 60;
constexpr int kFullStrength = 64;

}  // namespace

DitherMap::DitherMap(Size size, NearestRow nearestRow)
    : nearestRow_(std::move(nearestRow)),
      width_(size.width),
      height_(size.height),
      above_(std::size_t(width_)),
      here_(std::size_t(width_)),
      below_(std::size_t(width_)),
      strengths_(std::size_t(width_)) {}

void DitherMap::copyNearest(std::int32_t y, std::vector<std::uint8_t>& indices) {
    if (y < 0 || y >= height_) return;
    std::copy_n(nearestRow_(y), width_, indices.begin());
}

const std::uint8_t* DitherMap::row(std::int32_t y) {
    if (y == current_ + 1) {
        above_.swap(here_);
        here_.swap(below_);
        copyNearest(y + 1, below_);
    } else {
        copyNearest(y - 1, above_);
        copyNearest(y, here_);
        copyNearest(y + 1, below_);
    }
    current_ = y;
    const bool hasAbove = y > 0, hasBelow = y + 1 < height_;
    std::int32_t runStart = 0;
    for (std::int32_t x = 1; x <= width_; ++x) {
        if (x < width_ && here_[std::size_t(x)] == here_[std::size_t(runStart)]) continue;
        const std::uint8_t index = here_[std::size_t(runStart)];
        int score = kRunScore * (x - runStart);
        for (std::int32_t i = runStart; i < x && score < kFullScore; ++i) {
            if (hasAbove && above_[std::size_t(i)] == index) score += kNeighbourScore;
            if (hasBelow && below_[std::size_t(i)] == index) score += kNeighbourScore;
        }
        const auto strength =
            std::uint8_t(std::min(kFullStrength, kFullStrength * score / kFullScore));
        std::fill(strengths_.begin() + runStart, strengths_.begin() + x, strength);
        runStart = x;
    }
    return strengths_.data();
}

}  // namespace host
