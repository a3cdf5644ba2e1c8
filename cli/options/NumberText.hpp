#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// A whole decimal number, optionally signed, within [minimum, maximum];
// nothing for anything else (empty text, trailing characters, overflow).
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t minimum,
                                         std::int64_t maximum);

// A decimal number such as "0.5" or "2", above `above` and at most
// `maximum`; no exponents, no infinities.
std::optional<double> parseDecimal(std::string_view text, double above, double maximum);

}  // namespace cli
