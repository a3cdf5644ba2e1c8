#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The words of the text in lines of at most `width` characters (a longer
// word gets a line of its own).
std::vector<std::string> wrapWords(std::string_view text, std::size_t width);

}  // namespace cli
