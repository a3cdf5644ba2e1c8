/*
 * Turns a locale name into a hyphenated language tag, or into an empty string when it does not
 * have the shape of one.
 */
#include "LanguageTag.hpp"

#include <algorithm>
#include <cctype>

namespace host {

std::string languageTagFromLocale(std::string_view locale) {
    // Cutting comes before the comparison, so "C.UTF-8" is recognised as "C".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    bool wellFormed = std::all_of(tag.begin(), tag.end(),
                                  [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
    if (!wellFormed || tag.front() == '-' || tag.back() == '-') return {};
    return tag;
}

}  // namespace host
