/*
 * Turns decimal text into an exact fraction, then derives each delay by subtracting consecutive
 * rounded-up due times, so rounding errors cancel instead of adding up.
 */
#include "FrameRate.hpp"

namespace animation {

namespace {

constexpr std::uint64_t kHundredthsPerSecond = 100;
constexpr std::uint64_t kMaxFramesPerSecond = 100;
constexpr int kMaxDecimals = 6;
constexpr int kMaxIntegerDigits = 3;
constexpr std::uint64_t kDecimalBase = 10;

std::uint64_t dueTime(const FrameRate& rate, std::uint64_t frame) {
    const std::uint64_t numerator = frame * kHundredthsPerSecond * rate.denominator;
    // Ceiling division, which needs a nonzero numerator: 2997/100 at frame 1 gives (10000 + 2996)
    // / 2997 = 4.
    return (numerator + rate.numerator - 1) / rate.numerator;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<FrameRate> parseFrameRate(std::string_view text) {
    FrameRate rate;
    rate.numerator = 0;
    rate.denominator = 1;
    std::size_t i = 0;
    int integerDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++integerDigits) {
        // Leading zeros count too, so "0015" is rejected. With the decimals limit this keeps the
        // numerator within nine digits, far from overflow.
        if (integerDigits == kMaxIntegerDigits) return std::nullopt;
        rate.numerator = rate.numerator * kDecimalBase + std::uint64_t(text[i] - '0');
    }
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++decimals) {
            if (decimals == kMaxDecimals) return std::nullopt;
            // Digits extend the same numerator while the denominator scales along: "29.97" becomes
            // 2997/100, left unreduced.
            rate.numerator = rate.numerator * kDecimalBase + std::uint64_t(text[i] - '0');
            rate.denominator *= kDecimalBase;
        }
        // Rejects "15."; ".5" fails below for want of an integer digit.
        if (decimals == 0) return std::nullopt;
    }
    if (i != text.size() || integerDigits == 0) return std::nullopt;
    // Compared by multiplying, so nothing is rounded: "100.5" gives 1005 > 1000. The cap also
    // keeps every delay at least 1.
    if (rate.numerator == 0 || rate.numerator > kMaxFramesPerSecond * rate.denominator) {
        return std::nullopt;
    }
    return rate;
}

std::int32_t frameDelay(const FrameRate& rate, std::size_t frame) {
    return std::int32_t(dueTime(rate, frame + 1) - dueTime(rate, frame));
}

}  // namespace animation
