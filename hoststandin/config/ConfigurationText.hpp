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

// One line of the text, trimmed.
struct ConfigurationLine {
    enum class Kind {
        Blank,
        Comment,
        Section,
        Entry,
        // A line starting with '[' that is not a usable section header: the
        // lines after it belong to no section that can be named.
        BrokenSection,
        Malformed,
    };
    Kind kind = Kind::Blank;
    // The section's name, or the entry's key and value.
    std::string name;
    std::string value;
};

ConfigurationLine classifyConfigurationLine(std::string_view line);

// Whether a section name or key survives a round trip through the text.
bool isConfigurationName(std::string_view name);

// Writes the content back as text, after a comment line with the header.
std::string formatConfigurationText(const ConfigurationText& content, std::string_view header);

// The text with the entries set in the section, and every line outside the
// section kept as it was, whatever it holds. In the section, the entries'
// lines are rewritten in place, other entries and comments stay, and lines
// that are neither go; entries the section lacks follow its last entry, and
// a missing section is added at the end. An empty text starts with a
// comment line with the header.
std::string withSectionEntries(std::string_view text, const std::string& section,
                               const std::map<std::string, std::string>& entries,
                               std::string_view header);

}  // namespace host
