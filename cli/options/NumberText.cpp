/*
 * Reads numbers in two steps: the characters are checked first, then the C library converts them,
 * so the blanks, plus signs, exponents and infinities it would take never reach it. Values outside
 * the caller's bounds give nothing.
 */
#include "NumberText.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace cli {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t minimum,
                                         std::int64_t maximum) {
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
    const std::string copy(text);
    // strtoll sets errno on overflow but doesn't clear it, so an older error would refuse a good
    // number.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno != 0 || value < minimum || value > maximum) return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text, double above, double maximum) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // A lone "." or empty text has no digits; ".5" and "2." pass.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
        return std::nullopt;
    }
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    if (!(value > above) || value > maximum) return std::nullopt;
    return value;
}

}  // namespace cli
