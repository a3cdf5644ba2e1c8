#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.hpp"

namespace cli {

enum class OptionGroup {
    Command,  // chooses what the program does
    Export,   // shapes the GIF
    Program,  // where things go and how the program behaves
};

// What the shell offers to complete an option's value with.
enum class ValueCompletion {
    None,
    Files,
    Directories,
    Choices,
};

struct OptionEntry;

// Applies one occurrence of the option; the value is empty for flags.
using OptionApplier = std::function<std::optional<Failure>(
    const OptionEntry& entry, const std::string& value, CommandLine& commandLine)>;

// One option of the program. The same entry produces the parser, --help,
// the manual page and the shell completion.
struct OptionEntry {
    std::string_view shortName;  // "-o", or empty
    std::string_view longName;   // "--output"
    std::string_view valueName;  // "PATH"; empty for flags
    std::string_view help;
    OptionGroup group;
    OptionApplier apply;
    ValueCompletion completion = ValueCompletion::None;
    std::string_view choices = {};  // space-separated, for ValueCompletion::Choices

    bool takesValue() const { return !valueName.empty(); }
    // "-o, --output PATH"
    std::string synopsis() const;
};

const std::vector<OptionEntry>& optionTable();

// The entry whose short or long name is the given one, or null.
const OptionEntry* findOption(std::string_view name);

// The ways to call the program, one a line, without the program name.
const std::vector<std::string_view>& usageForms();

// What the program does, in a sentence or two.
std::string_view programSummary();

// One paragraph per convention (standard streams, the value ranges).
const std::vector<std::string_view>& usageNotes();

// The exit statuses and what each means.
struct ExitStatusEntry {
    int status;
    std::string_view meaning;
};
const std::vector<ExitStatusEntry>& exitStatusTable();

}  // namespace cli
