#include "ConfigurationText.hpp"

namespace host {
namespace {

constexpr std::string_view kSpace = " \t\r";

std::string_view trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool isComment(std::string_view line) {
    return line.front() == '#' || line.front() == ';';
}

bool isSectionHeader(std::string_view line) {
    return line.front() == '[' && line.back() == ']';
}

}  // namespace

bool isConfigurationName(std::string_view name) {
    return !name.empty() && trimmed(name) == name && name.find_first_of("=[]\n") == name.npos &&
           !isComment(name);
}

ParsedConfiguration parseConfigurationText(std::string_view text) {
    ParsedConfiguration parsed;
    std::string section;
    int lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == text.npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || isComment(line)) continue;
        if (isSectionHeader(line)) {
            section = trimmed(line.substr(1, line.size() - 2));
            if (isConfigurationName(section)) continue;
        } else if (std::size_t equals = line.find('='); equals != line.npos) {
            std::string key(trimmed(line.substr(0, equals)));
            if (isConfigurationName(key)) {
                parsed.content.sections[section][key] = trimmed(line.substr(equals + 1));
                continue;
            }
        }
        parsed.error = "line " + std::to_string(lineNumber) + ": expected \"[section]\" or " +
                       "\"key = value\"";
        parsed.content = {};
        return parsed;
    }
    return parsed;
}

std::string formatConfigurationText(const ConfigurationText& content, std::string_view header) {
    std::string text = "# " + std::string(header) + "\n";
    for (const auto& [section, values] : content.sections) {
        if (!section.empty()) text.append("\n[").append(section).append("]\n");
        for (const auto& [key, value] : values) {
            text.append(key).append(" = ").append(value).append("\n");
        }
    }
    return text;
}

}  // namespace host
