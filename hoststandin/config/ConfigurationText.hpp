#pragma once

#include <map>
#include <string>
#include <string_view>

namespace host {

// The text format of the host's settings and kept options: "key = value"
// lines, grouped under "[section]" lines, with '#' or ';' starting a comment
// line. Keys before the first section belong to the section "".
struct ConfigurationText {
    std::map<std::string, std::map<std::string, std::string>> sections;
};

struct ParsedConfiguration {
    ConfigurationText content;
    // Names the first malformed line; empty when the text is well formed.
    std::string error;
};

ParsedConfiguration parseConfigurationText(std::string_view text);

// Whether a section name or key survives a round trip through the text.
bool isConfigurationName(std::string_view name);

// Writes the content back as text, after a comment line with the header.
std::string formatConfigurationText(const ConfigurationText& content, std::string_view header);

}  // namespace host
