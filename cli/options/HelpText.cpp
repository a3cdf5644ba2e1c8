/*
 * Builds the text of --help as one string: usage forms, summary, the options under their group
 * headings, the notes and the exit statuses. The words come from the option table's functions;
 * only headings and layout are decided here. Options and statuses share hangingParagraph, which
 * sets a name on the left and wraps its explanation beside it.
 */
#include "HelpText.hpp"

#include "OptionTable.hpp"
#include "TextWrap.hpp"

namespace cli {

namespace {

constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kHelpColumn = 28;
constexpr std::size_t kIndent = 2;
constexpr std::size_t kStatusColumn = 8;

struct GroupHeading {
    OptionGroup group;
    const char* heading;
};

constexpr GroupHeading kGroupHeadings[] = {
    {OptionGroup::Command, "Commands:"},
    {OptionGroup::Export, "Export options:"},
    {OptionGroup::Program, "Program options:"},
};

// The left column, then the text wrapped beside it from `column` on; on a
// line of its own when the left column reaches that far.
std::string hangingParagraph(const std::string& left, std::string_view text, std::size_t column) {
    std::string out = left;
    std::vector<std::string> lines = wrapWords(text, kLineWidth - column);
    // With the text at column 28, a left part of 26 characters still fits with two spaces after
    // it; one of 27 would leave a single space, so the text starts on the next line instead.
    if (left.size() + 1 >= column) {
        out += "\n";
    } else {
        out += std::string(column - left.size(), ' ');
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 || left.size() + 1 >= column) {
            if (i > 0) out += "\n";
            out += std::string(column, ' ');
        }
        out += lines[i];
    }
    return out + "\n";
}

std::string usageLines() {
    std::string out;
    const char* prefix = "usage: ";
    for (std::string_view form : usageForms()) {
        out += prefix + std::string("gifexport ") + std::string(form) + "\n";
        prefix = "       ";
    }
    return out;
}

}  // namespace

std::string helpText() {
    std::string out = usageLines() + "\n" + std::string(programSummary()) + "\n";
    for (const GroupHeading& heading : kGroupHeadings) {
        out += std::string("\n") + heading.heading + "\n";
        // The whole table is walked once per heading, so entries keep their table order within a
        // group, and a group without a heading would be left out.
        for (const OptionEntry& entry : optionTable()) {
            if (entry.group != heading.group) continue;
            out += hangingParagraph(std::string(kIndent, ' ') + entry.synopsis(), entry.help,
                                    kHelpColumn);
        }
    }
    for (std::string_view note : usageNotes()) {
        out += "\n";
        for (const std::string& line : wrapWords(note, kLineWidth)) out += line + "\n";
    }
    out += "\nExit status:\n";
    for (const ExitStatusEntry& status : exitStatusTable()) {
        out += hangingParagraph(std::string(kIndent, ' ') + std::to_string(status.status),
                                status.meaning, kStatusColumn);
    }
    return out;
}

}  // namespace cli
