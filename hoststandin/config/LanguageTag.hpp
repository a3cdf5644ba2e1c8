#pragma once

#include <string>
#include <string_view>

namespace host {

constexpr std::string_view kDefaultLanguage = "en-US";

// The language tag of a POSIX locale name or a tag: "de_DE.UTF-8@euro" and
// "de-DE" give "de-DE". Empty for the C and POSIX locales and for names
// that are no language.
std::string languageTagFromLocale(std::string_view locale);

}  // namespace host
