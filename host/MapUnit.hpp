#pragma once

#include <cstdint>

#include "Geometry.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Map unit codes of the host's graphics model.
enum class MapUnit : std::int32_t {
    HundredthMillimetre = 0,
    TenthMillimetre = 1,
    Millimetre = 2,
    Centimetre = 3,
    ThousandthInch = 4,
    HundredthInch = 5,
    TenthInch = 6,
    Inch = 7,
    Point = 8,
    Twip = 9,
    Pixel = 10,
};

constexpr std::int32_t kDefaultDotsPerInch = 96;

// A map unit together with the resolution that gives pixels a physical size.
struct MapMode {
    MapUnit unit = MapUnit::Pixel;
    std::int32_t dotsPerInch = kDefaultDotsPerInch;
};

// Converts a size between map modes, rounding to the nearest unit.
Size convertSize(Size size, MapMode from, MapMode to);

}  // namespace host
#pragma GCC visibility pop
