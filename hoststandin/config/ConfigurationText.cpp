/*
 * Parses, formats and edits the line-based settings text. The parser and the in-place editor both
 * judge lines with the same classifier, so they agree on what is a section, an entry or a broken
 * line. The parser is strict and gives up at the first bad line, while the editor carries lines
 * outside its section through. Neither the formatter nor the editor checks names, so callers check
 * them beforehand with the name test here.
 */
#include "ConfigurationText.hpp"

#include <optional>
#include <set>
#include <vector>

namespace host {
namespace {

constexpr std::string_view kSpace = " \t\r";

// The result is a view into the caller's text and lives no longer than it. Carriage returns are
// trimmed too, so lines ending in CR LF classify like those ending in LF.
std::string_view trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// Needs a non-empty line, since front() of an empty view is undefined; callers test for empty
// first.
bool isComment(std::string_view line) {
    return line.front() == '#' || line.front() == ';';
}

// True implies at least two characters, because one character cannot be both brackets, so taking
// size() - 2 afterwards cannot wrap.
bool isSectionHeader(std::string_view line) {
    return line.front() == '[' && line.back() == ']';
}

// The text's lines without their line feeds; a final line feed ends the
// last line rather than starting an empty one.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == text.npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string entryLine(const std::string& key, const std::string& value) {
    return key + " = " + value;
}

}  // namespace

bool isConfigurationName(std::string_view name) {
    // Each condition matches a way the text would be read back differently: a key "a=b" with value
    // 1 is written as "a=b = 1" and read as key "a" with value "b = 1".
    return !name.empty() && trimmed(name) == name && name.find_first_of("=[]\n") == name.npos &&
           !isComment(name);
}

ConfigurationLine classifyConfigurationLine(std::string_view text) {
    using Kind = ConfigurationLine::Kind;
    const std::string_view line = trimmed(text);
    if (line.empty()) return {};
    if (isComment(line)) return {Kind::Comment, {}, {}};
    if (isSectionHeader(line)) {
        std::string section(trimmed(line.substr(1, line.size() - 2)));
        if (isConfigurationName(section)) return {Kind::Section, std::move(section), {}};
        return {Kind::BrokenSection, {}, {}};
    }
    // Tested before the equals sign, so "[a] = 1" is a broken header and not an entry.
    if (line.front() == '[') return {Kind::BrokenSection, {}, {}};
    // The first equals sign splits the line: "a = b=c" gives key "a" and value "b=c". The value
    // may be empty, the key may not.
    if (std::size_t equals = line.find('='); equals != line.npos) {
        std::string key(trimmed(line.substr(0, equals)));
        if (isConfigurationName(key)) {
            return {Kind::Entry, std::move(key), std::string(trimmed(line.substr(equals + 1)))};
        }
    }
    return {Kind::Malformed, {}, {}};
}

ParsedConfiguration parseConfigurationText(std::string_view text) {
    using Kind = ConfigurationLine::Kind;
    ParsedConfiguration parsed;
    std::string section;
    int lineNumber = 0;
    for (std::string_view original : linesOf(text)) {
        ++lineNumber;
        ConfigurationLine line = classifyConfigurationLine(original);
        if (line.kind == Kind::Blank || line.kind == Kind::Comment) continue;
        if (line.kind == Kind::Section) {
            section = std::move(line.name);
            continue;
        }
        if (line.kind == Kind::Entry) {
            // A repeated key keeps its last value, and a section that appears twice is merged.
            parsed.content.sections[section][line.name] = std::move(line.value);
            continue;
        }
        parsed.error = "line " + std::to_string(lineNumber) + ": expected \"[section]\" or " +
                       "\"key = value\"";
        // Drops what was read so far, so an error never comes with half the content.
        parsed.content = {};
        return parsed;
    }
    return parsed;
}

std::string formatConfigurationText(const ConfigurationText& content, std::string_view header) {
    std::string text = "# " + std::string(header) + "\n";
    for (const auto& [section, values] : content.sections) {
        // The section "" sorts first in the map, so its keys come out before any header and are
        // read back into it.
        if (!section.empty()) text.append("\n[").append(section).append("]\n");
        for (const auto& [key, value] : values) {
            text.append(entryLine(key, value)).append("\n");
        }
    }
    return text;
}

std::string withSectionEntries(std::string_view text, const std::string& section,
                               const std::map<std::string, std::string>& entries,
                               std::string_view header) {
    using Kind = ConfigurationLine::Kind;
    std::vector<std::string> lines;
    if (text.empty()) lines.push_back("# " + std::string(header));
    std::set<std::string> written;
    bool inSection = false;
    // Where entries the section lacks go: after its last entry or header.
    std::optional<std::size_t> sectionEnd;
    for (std::string_view original : linesOf(text)) {
        const ConfigurationLine line = classifyConfigurationLine(original);
        if (line.kind == Kind::Section || line.kind == Kind::BrokenSection) {
            // A broken header ends the section as well, so the entries below it are copied and not
            // rewritten.
            inSection = line.kind == Kind::Section && line.name == section;
        }
        const auto entry = entries.find(line.name);
        if (inSection && line.kind == Kind::Entry && entry != entries.end()) {
            // A key that occurs twice in the section has both lines rewritten, so whichever a
            // reader takes holds the new value.
            lines.push_back(entryLine(entry->first, entry->second));
            written.insert(entry->first);
        } else if (inSection && line.kind == Kind::Malformed) {
            continue;
        } else {
            lines.emplace_back(original);
        }
        // Blank lines and comments do not move the mark. For "[a]", "x = 1", "", "[b]" it stays at
        // 2, so a new key of "a" lands before the blank line.
        if (inSection && (line.kind == Kind::Section || line.kind == Kind::Entry)) {
            sectionEnd = lines.size();
        }
    }
    std::vector<std::string> missing;
    for (const auto& [key, value] : entries) {
        if (written.count(key) == 0) missing.push_back(entryLine(key, value));
    }
    if (!sectionEnd && !missing.empty()) {
        lines.emplace_back();
        lines.push_back("[" + section + "]");
        sectionEnd = lines.size();
    }
    if (sectionEnd) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), missing.begin(),
                     missing.end());
    }
    std::string result;
    for (const std::string& line : lines) result.append(line).append("\n");
    return result;
}

}  // namespace host
