/*
 * Fills lines greedily with whitespace-separated words, so line breaks and runs of blanks in the
 * text become single spaces.
 */
#include "TextWrap.hpp"

#include <sstream>

namespace cli {

std::vector<std::string> wrapWords(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream words{std::string(text)};
    std::string line;
    for (std::string word; words >> word;) {
        // The 1 is the joining space; an empty line accepts even an overlong word.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace cli
