/*
 * Converts sizes between measuring units by way of the inch. Both map modes become a fraction of
 * units per inch, the two fractions combine into one ratio, and width and height are scaled by it
 * separately. Everything stays in integers, so rounding happens once, in the final division.
 */
#include "MapUnit.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace host {

namespace {

// How many of a unit make one inch, as a fraction.
struct UnitsPerInch {
    std::int64_t numerator;
    std::int64_t denominator;
};

// Resolutions beyond this are treated as this, which keeps the products of
// the conversion inside 64 bits.
constexpr std::int32_t kMaxDotsPerInch = 1'000'000;

std::optional<UnitsPerInch> unitsPerInch(MapMode mode) {
    switch (mode.unit) {
        case MapUnit::HundredthMillimetre:
            return UnitsPerInch{2540, 1};
        case MapUnit::TenthMillimetre:
            return UnitsPerInch{254, 1};
        case MapUnit::Millimetre:
            // 25.4 millimetres to the inch, kept as a fraction so that no precision is lost before
            // the division.
            return UnitsPerInch{254, 10};
        case MapUnit::Centimetre:
            return UnitsPerInch{254, 100};
        case MapUnit::ThousandthInch:
            return UnitsPerInch{1000, 1};
        case MapUnit::HundredthInch:
            return UnitsPerInch{100, 1};
        case MapUnit::TenthInch:
            return UnitsPerInch{10, 1};
        case MapUnit::Inch:
            return UnitsPerInch{1, 1};
        case MapUnit::Point:
            return UnitsPerInch{72, 1};
        case MapUnit::Twip:
            return UnitsPerInch{1440, 1};
        case MapUnit::Pixel: {
            // Zero or negative resolutions select the default one, which also keeps a zero out of
            // the divisor when pixels are the source unit.
            const std::int32_t dpi = mode.dotsPerInch > 0
                                         ? std::min(mode.dotsPerInch, kMaxDotsPerInch)
                                         : kDefaultDotsPerInch;
            return UnitsPerInch{dpi, 1};
        }
    }
    // Reached only by a unit value outside the cases above; convertSize then returns the size as
    // it came.
    return std::nullopt;
}

// value × numerator / denominator, rounded half away from zero and clamped
// to 32 bits.
std::int32_t scaleRounded(std::int32_t value, std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t product = std::int64_t{value} * numerator;
    // Adding half the denominator to the magnitude rounds both signs alike: 100 × 96 / 2540 gives
    // (9600 + 1270) / 2540 = 4, and -100 gives -4.
    const std::int64_t magnitude = (std::llabs(product) + denominator / 2) / denominator;
    const std::int64_t result = product < 0 ? -magnitude : magnitude;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(result, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Size convertSize(Size size, MapMode from, MapMode to) {
    const auto source = unitsPerInch(from);
    const auto target = unitsPerInch(to);
    if (!source || !target) return size;
    // size / source-units-per-inch × target-units-per-inch.
    const std::int64_t numerator = target->numerator * source->denominator;
    // Dividing by the source fraction multiplies by its inverse, hence the crossed terms. From
    // hundredths of a millimetre to pixels at 96 dpi the ratio is 96 / 2540, so 2540 becomes 96.
    const std::int64_t denominator = target->denominator * source->numerator;
    return {scaleRounded(size.width, numerator, denominator),
            scaleRounded(size.height, numerator, denominator)};
}

}  // namespace host
