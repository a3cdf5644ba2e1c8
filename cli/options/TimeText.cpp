/*
 * Reads a time from the right: parseTimeText counts the colons, parses the seconds after the last
 * one, then the minutes and hours before it. The seconds may carry a fraction, while the fields
 * before them are whole digits. The helpers check the digits before converting them, and a failed
 * check makes the whole result empty.
 */
#include "TimeText.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace cli {

namespace {

constexpr double kSecondsPerMinute = 60.0;
constexpr double kMinutesPerHour = 60.0;
// Hours, minutes and seconds: at most two colons.
constexpr std::size_t kMaxFields = 3;
// More digits than a double holds exactly say nothing more about a time.
constexpr std::size_t kMaxDigits = 15;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
    // An empty field fails here, and the length cap also keeps std::stoull from overflowing.
    return !text.empty() && text.size() <= kMaxDigits &&
           std::all_of(text.begin(), text.end(), isDigit);
}

// Whole digits with an optional fraction, as in "05" or "5.25".
std::optional<double> parseSeconds(std::string_view text) {
    // Without a point, find gives npos and substr takes the whole text; "5." and ".5" fail because
    // one side is empty.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (!allDigits(whole)) return std::nullopt;
    if (point != std::string_view::npos && !allDigits(text.substr(point + 1))) return std::nullopt;
    return std::stod(std::string(text));
}

std::optional<double> parseWhole(std::string_view text) {
    if (!allDigits(text)) return std::nullopt;
    return static_cast<double>(std::stoull(std::string(text)));
}

}  // namespace

std::optional<double> parseTimeText(std::string_view text) {
    const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
    if (colons >= kMaxFields) return std::nullopt;
    const std::size_t lastColon = text.rfind(':');
    const std::string_view secondsText =
        lastColon == std::string_view::npos ? text : text.substr(lastColon + 1);
    const std::optional<double> seconds = parseSeconds(secondsText);
    if (!seconds) return std::nullopt;
    if (colons == 0) return seconds;
    // Plain seconds have returned already, so "90" passes while "1:90" does not.
    if (*seconds >= kSecondsPerMinute) return std::nullopt;
    const std::string_view rest = text.substr(0, lastColon);
    const std::size_t firstColon = rest.find(':');
    const std::optional<double> minutes =
        parseWhole(firstColon == std::string_view::npos ? rest : rest.substr(firstColon + 1));
    if (!minutes) return std::nullopt;
    if (colons == 1) return *minutes * kSecondsPerMinute + *seconds;
    if (*minutes >= kMinutesPerHour) return std::nullopt;
    // Two colons are certain here, so firstColon is a real position. "01:02:03.250" gives (1 * 60
    // + 2) * 60 + 3.25 = 3723.25.
    const std::optional<double> hours = parseWhole(rest.substr(0, firstColon));
    if (!hours) return std::nullopt;
    return (*hours * kMinutesPerHour + *minutes) * kSecondsPerMinute + *seconds;
}

}  // namespace cli
