/*
 * Assembles a whole manual page as one roff string, section by section, with manPage() calling a
 * helper for each of the longer ones. Text from the option table and from the lists here goes
 * through escaped(), directly or by way of bold() and italic(); macros and headings are written
 * raw. Each section ends in a newline, because roff takes a macro as such only at the start of a
 * line.
 */
#include "ManPage.hpp"

#include "OptionTable.hpp"

namespace cli {

namespace {

struct GroupSection {
    OptionGroup group;
    const char* heading;
};

constexpr GroupSection kSections[] = {
    {OptionGroup::Command, "COMMANDS"},
    {OptionGroup::Export, "EXPORT OPTIONS"},
    {OptionGroup::Program, "PROGRAM OPTIONS"},
};

struct Example {
    const char* command;
    const char* what;
};

constexpr Example kExamples[] = {
    {"gifexport photo.png -o photo.gif", "one still image"},
    {"gifexport --animate --delay 8 f*.png -o walk.gif",
     "PNG frames become an animation shown 8 hundredths of a second each, played forever"},
    {"gifexport --width 320 clip.gif -o small.gif",
     "an animated GIF resized: composited as a viewer shows it, then resampled"},
    {"gifexport --quality 60 clip.gif -o smaller.gif",
     "a smaller file that looks a little worse (100 is the best, the default 90)"},
    {"gifexport --animate --lossy 0 --colors 128 f*.png -o exact.gif",
     "the finer controls: at most 128 colours a frame, reduced colours kept as mapped"},
    {"convert in.tiff png:- | gifexport - -o out.gif", "from standard input"},
    {"gifexport --batch -j 8 shots/*.png -o gifs/", "each input to gifs/NAME.gif, 8 at once"},
};

// Tools that read, optimise or make GIFs too.
constexpr const char* kSeeAlso[] = {"gifsicle", "gifski", "ffmpeg", "convert", "gif2rgb"};

// Text as roff shows it literally: backslashes and dashes escaped, and no
// line starting with a control character.
std::string escaped(std::string_view text) {
    // Roff prints \e as a backslash and \- as a plain dash, where a bare dash may come out as a
    // hyphen that a shell won't take when pasted: "-o" becomes "\-o".
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // \& has no width but takes the first place, so ".gif" is printed and not run as a request.
    // Only the front is checked: the text must hold no line breaks.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string bold(std::string_view text) {
    return "\\fB" + escaped(text) + "\\fR";
}

std::string italic(std::string_view text) {
    return "\\fI" + escaped(text) + "\\fR";
}

std::string optionTag(const OptionEntry& entry) {
    // The row for --output gives \fB\-o\fR, \fB\-\-output\fR \fIPATH\fR; the comma stays in roman
    // type.
    std::string tag = entry.shortName.empty() ? std::string() : bold(entry.shortName) + ", ";
    tag += bold(entry.longName);
    if (entry.takesValue()) tag += " " + italic(entry.valueName);
    return tag;
}

std::string synopsis() {
    std::string out = ".SH SYNOPSIS\n";
    for (std::string_view form : usageForms()) {
        // The form fills the same printed line as the bold name; .br then ends it, or the forms
        // would run together.
        out += ".B gifexport\n" + escaped(form) + "\n.br\n";
    }
    return out;
}

std::string optionSections() {
    std::string out;
    for (const GroupSection& section : kSections) {
        out += std::string(".SH ") + section.heading + "\n";
        for (const OptionEntry& entry : optionTable()) {
            if (entry.group != section.group) continue;
            // .TP takes the next line as the tag and what follows as the indented text, so a tag
            // must fit on one line.
            out += ".TP\n" + optionTag(entry) + "\n" + escaped(entry.help) + "\n";
        }
    }
    return out;
}

std::string examples() {
    std::string out = ".SH EXAMPLES\n";
    for (const Example& example : kExamples) {
        out += ".TP\n" + bold(example.command) + "\n" + escaped(example.what) + "\n";
    }
    return out;
}

std::string seeAlso() {
    std::string out = ".SH SEE ALSO\n";
    // Empty for the first tool, so the list doesn't open with a comma.
    std::string_view separator;
    for (const char* tool : kSeeAlso) {
        out += std::string(separator) + bold(tool) + "(1)";
        separator = ",\n";
    }
    return out + "\n";
}

}  // namespace

std::string manPage(std::string_view version) {
    // The empty quotes hold the date's place, so the version falls in the field after it.
    std::string out = ".TH GIFEXPORT 1 \"\" \"gifexport " + escaped(version) +
                      "\" \"User Commands\"\n"
                      ".SH NAME\n"
                      "gifexport \\- export PNG, JPEG and GIF images to GIF\n";
    out += synopsis();
    out += ".SH DESCRIPTION\n" + escaped(programSummary()) + "\n";
    for (std::string_view note : usageNotes()) out += ".PP\n" + escaped(note) + "\n";
    out += optionSections();
    out += ".SH EXIT STATUS\n";
    for (const ExitStatusEntry& status : exitStatusTable()) {
        out +=
            ".TP\n" + bold(std::to_string(status.status)) + "\n" + escaped(status.meaning) + "\n";
    }
    out += ".SH ENVIRONMENT\n.TP\n" + bold("GIFEXPORT_MODULE") +
           "\nthe filter module to load when " + bold("--module") + " is not given\n";
    out += examples();
    out += seeAlso();
    return out;
}

}  // namespace cli
