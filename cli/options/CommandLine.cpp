/*
 * Turns the program's arguments into a CommandLine, an empty result for help, or a usage failure.
 * The raw arguments are screened first for help and for mistakes CLI11 would report poorly; then
 * CLI11 splits them by the option table, and each entry's `apply` writes its value into one shared
 * CommandLine. The checks on combinations, operands and standard streams come after that, because
 * they need the command and the set of options given. Defaults that depend on explicit options are
 * filled in at the end.
 */
#include "CommandLine.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "CommandSyntax.hpp"
#include "HostAnimation.hpp"
#include "OptionSuggestion.hpp"
#include "OptionTable.hpp"

namespace cli {

namespace {

constexpr const char* kStandardStream = "-";
constexpr const char* kEndOfOptions = "--";
// What CLI11 records for a flag given without a value.
constexpr const char* kFlagGiven = "true";
constexpr const char* kHelpCommand = "--help";

// Shared by the refusals worded here, so that they all leave with the bad-input status.
Failure usageError(std::string reason) {
    return Failure{kExitBadInput, {}, std::move(reason)};
}

// Runs before anything is parsed, so a request for help wins over mistakes elsewhere on the line.
// After `--` the same text is a file name.
bool isHelpRequest(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == kEndOfOptions) return false;
        if (argument == kHelpCommand || argument == "-h") return true;
    }
    return false;
}

// A value option that ends the command line, or is written with "=" and
// nothing after it, has no value to take (CLI11 would take the next
// argument for the latter, and name the option by its long name).
std::optional<Failure> findMissingValue(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == kEndOfOptions) return std::nullopt;
        // For `--delay=` the name looked up is `--delay`; a bare `--delay` is refused only as the
        // last argument. The message repeats the spelling the user typed, short or long.
        const bool emptyAttached = !argument.empty() && argument.back() == '=';
        const std::string name = emptyAttached ? argument.substr(0, argument.size() - 1) : argument;
        const OptionEntry* entry = findOption(name);
        if (entry && entry->takesValue() && (emptyAttached || i + 1 == arguments.size())) {
            return usageError(name + " needs a value");
        }
    }
    return std::nullopt;
}

// Three dashes make no option CLI11 knows, but no file name either.
std::optional<Failure> findMalformedOption(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == kEndOfOptions) return std::nullopt;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (argument.rfind("---", 0) == 0) return usageError("unknown option " + argument);
    }
    return std::nullopt;
}

Failure unknownOption(const std::string& argument) {
    std::string reason = "unknown option " + argument;
    if (const auto suggestion = suggestOption(argument)) {
        reason += "; did you mean " + std::string(*suggestion) + "?";
    }
    return usageError(reason);
}

// CLI11 puts the option's name before a colon in its message when an option lacks its value.
// Without a colon `find` gives npos and `substr` takes the whole message, which then passes
// through unchanged unless it names an option that takes a value.
Failure translateParseError(const CLI::ParseError& error) {
    const std::string message = error.what();
    const std::string name = message.substr(0, message.find(':'));
    if (const OptionEntry* entry = findOption(name); entry && entry->takesValue()) {
        return usageError(std::string(entry->longName) + " needs a value");
    }
    return usageError(message);
}

// Good for one command line: parse() fills the members as it goes and does not reset them.
class Parser {
public:
    explicit Parser(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    Outcome<std::optional<CommandLine>> parse() {
        if (isHelpRequest(arguments_)) return std::optional<CommandLine>();
        if (std::optional<Failure> failure = findMissingValue(arguments_)) return *failure;
        if (std::optional<Failure> failure = findMalformedOption(arguments_)) return *failure;
        if (std::optional<Failure> failure = parseWithTable()) return *failure;
        // -h inside a group of short options ("-qh").
        if (commandLine_.command == kHelpCommand) return std::optional<CommandLine>();
        if (std::optional<Failure> failure = checkCombinations()) return *failure;
        if (std::optional<Failure> failure = checkOperands()) return *failure;
        if (std::optional<Failure> failure = checkStandardStreams()) return *failure;
        // Runs after all options are applied, so the position of --quality does not matter:
        // `--colors 64 --quality 90` keeps the 64.
        applyQuality();
        if (commandLine_.jobs == 0) {
            // hardware_concurrency() may return 0 when the count is unknown, hence the floor of
            // one job.
            commandLine_.jobs = std::max(1u, std::thread::hardware_concurrency());
        }
        return std::optional<CommandLine>(commandLine_);
    }

private:
    // CLI11 only splits and collects text here; turning a value into a setting, and refusing a bad
    // one, is left to the entry's `apply`.
    std::optional<Failure> parseWithTable() {
        CLI::App app;
        // Removes the help flag CLI11 adds by itself, so that -h and --help can be entries of the
        // table.
        app.set_help_flag();
        // Arguments CLI11 does not know then end up in remaining() instead of raising an error,
        // which lets the loop below suggest a similar name.
        app.allow_extras();
        CLI::Option* operands = app.add_option("operands", commandLine_.operands);
        std::map<const CLI::Option*, const OptionEntry*> entries;
        for (const OptionEntry& entry : optionTable()) {
            std::string names;
            if (!entry.shortName.empty()) names.append(entry.shortName).append(",");
            names.append(entry.longName);
            CLI::Option* option = entry.takesValue() ? app.add_option(names) : app.add_flag(names);
            // The default policy would refuse a repeated option; every occurrence must be kept for
            // the replay in order below.
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            entries[option] = &entry;
        }
        // CLI11 wants the program name first.
        std::vector<const char*> argv = {"gifexport"};
        // The pointers refer to the strings in `arguments_`, which must stay unchanged until the
        // parse is over.
        for (const std::string& argument : arguments_) argv.push_back(argument.c_str());
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::ParseError& error) {
            return translateParseError(error);
        }
        for (const std::string& extra : app.remaining()) {
            if (extra != kEndOfOptions) return unknownOption(extra);
        }
        // Options apply in the order they were given, so that the last of
        // --interlaced and --no-interlaced wins.
        std::map<const CLI::Option*, std::size_t> occurrences;
        for (const CLI::Option* option : app.parse_order()) {
            if (option == operands) continue;
            const OptionEntry& entry = *entries.at(option);
            // An option stands in the parse order once per occurrence, while its results are
            // stored together. With `--delay 5 --interlaced --delay 7` the counter picks result 0
            // ("5") the first time and result 1 ("7") the second.
            const std::string& value = option->results().at(occurrences[option]++);
            // CLI11 accepts `--interlaced=false` and records "false" for it; such a value is
            // refused here rather than ignored.
            if (!entry.takesValue() && value != kFlagGiven) {
                return usageError(std::string(entry.longName) + " takes no value");
            }
            if (auto failure =
                    entry.apply(entry, entry.takesValue() ? value : std::string(), commandLine_)) {
                return failure;
            }
            // Recorded under the long name whichever spelling was used, so given() must be asked
            // with the long name: `-j` counts as "--jobs".
            given_.insert(entry.longName);
        }
        return std::nullopt;
    }

    bool given(std::string_view longName) const { return given_.count(longName) != 0; }

    // --quality sets what --colors, --lossy and --no-dither leave to it.
    void applyQuality() {
        ExportSettings& settings = commandLine_.settings;
        const QualityLevel level = qualityLevel(settings.quality);
        if (!given("--colors")) settings.maxColors = level.colors;
        // The finest levels spend the whole budget on a lossy clip too.
        settings.fitColorsToSource = !given("--colors") && !level.finestColors;
        if (!given("--no-dither")) settings.dither = level.dither;
        settings.keptColorMargin = level.keptColorMargin;
        settings.finestColors = level.finestColors;
        settings.ownColorsShare = level.ownColorsShare;
        // With --lossy the error factor its `apply` stored is kept; otherwise the quality level
        // overwrites it.
        if (given("--lossy")) {
            settings.lossyOnExactFrames = true;
        } else {
            settings.lzwErrorFactor = level.lzwErrorFactor;
        }
    }

    std::optional<Failure> exclusive(std::string_view first, std::string_view second) const {
        if (!given(first) || !given(second)) return std::nullopt;
        return usageError(std::string(first) + " and " + std::string(second) +
                          " cannot be combined");
    }

    // Only the pairs listed exclude each other; --width and --height may be given together. The
    // first pair found is the one reported.
    std::optional<Failure> checkCombinations() const {
        const std::pair<std::string_view, std::string_view> exclusions[] = {
            {"--delay", "--fps"},    {"--resize", "--width"}, {"--resize", "--height"},
            {"--scale", "--resize"}, {"--scale", "--width"},  {"--scale", "--height"},
        };
        for (const auto& [first, second] : exclusions) {
            if (std::optional<Failure> failure = exclusive(first, second)) return failure;
        }
        // A plain export has an empty command, so -j is refused there as well.
        if (given("--jobs") && commandLine_.command != "--batch") {
            return usageError("-j is for --batch only");
        }
        return std::nullopt;
    }

    std::optional<Failure> checkOperands() const {
        // The result is used without a null test, so each command an option can store, and the
        // empty one of a plain export, needs an entry in the syntax table.
        const CommandSyntax* command = findCommandSyntax(commandLine_.command);
        const std::string what =
            commandLine_.command.empty() ? std::string("an export") : commandLine_.command;
        const std::vector<std::string>& operands = commandLine_.operands;
        switch (command->operands) {
            case Operands::None:
                if (!operands.empty()) return usageError(what + " takes no file names");
                break;
            case Operands::OneInput:
                if (operands.empty()) return usageError("no input file given");
                if (operands.size() > 1) return moreThanOneInput();
                break;
            case Operands::Inputs:
                if (operands.empty()) return usageError(what + " needs at least one input file");
                break;
            case Operands::OptionalDirectory:
                if (operands.size() > 1) return usageError(what + " takes at most one directory");
                break;
        }
        // An output is either required or refused; a command that could go either way would need a
        // third state here.
        if (command->needsOutput && !commandLine_.output) return usageError("no -o OUTPUT given");
        if (!command->needsOutput && commandLine_.output) {
            return usageError(what + " takes no -o");
        }
        return std::nullopt;
    }

    // "gifexport in.png out.gif" is the usual slip: the output without -o.
    Failure moreThanOneInput() const {
        const std::vector<std::string>& operands = commandLine_.operands;
        std::string reason = "more than one input; use --animate or --batch for several";
        // An option's name can be among the operands only after `--`, since before it CLI11 would
        // have taken it as an option. That case gets its own hint, ahead of the one about a
        // forgotten -o.
        const bool optionAfterEnd =
            std::any_of(operands.begin(), operands.end(),
                        [](const std::string& operand) { return findOption(operand) != nullptr; });
        if (optionAfterEnd) {
            reason +=
                "; after -- every argument is a file name, so give options such as -o "
                "before --";
        } else if (!commandLine_.output && operands.size() == 2) {
            // For `in.png out.gif` this spells out `gifexport in.png -o out.gif`. With three
            // operands, or with -o already given, the second file is no likely output and the
            // general text stands alone.
            reason += ", or -o to name the output: gifexport " + operands.front() + " -o " +
                      operands.back();
        }
        return usageError(reason);
    }

    std::optional<Failure> checkStandardStreams() const {
        const std::vector<std::string>& operands = commandLine_.operands;
        const bool batch = commandLine_.command == "--batch";
        // Counts operands that are exactly "-". Standard input can be consumed once, so a second
        // mention would find it empty.
        const auto readsInput = std::count(operands.begin(), operands.end(), kStandardStream);
        if (batch && readsInput > 0) {
            return usageError("--batch cannot read standard input (-); export it on its own");
        }
        if (readsInput > 1) return usageError("standard input (-) can be read only once");
        // Nobody types an image: waiting for one would only look like a hang.
        if (readsInput > 0 && ::isatty(STDIN_FILENO) == 1) {
            return usageError(
                "standard input is a terminal; pipe an image into it (... | gifexport - -o OUT) "
                "or name the file");
        }
        // An unset optional never equals the text, so a command line without -o leaves here too.
        if (commandLine_.output != kStandardStream) return std::nullopt;
        if (batch) return usageError("--batch writes into a directory, not to standard output");
        if (::isatty(STDOUT_FILENO) == 1) {
            return usageError(
                "standard output is a terminal; redirect it (-o - > FILE) or give -o FILE");
        }
        return std::nullopt;
    }

    std::vector<std::string> arguments_;
    // Views of the table's own names, not copies, so the option table must outlive the parser.
    std::set<std::string_view> given_;
    CommandLine commandLine_;
};

}  // namespace

// Skips the program name, which requires `argc` to be at least 1. The result holds its own copy of
// the CommandLine, so it outlives the temporary parser.
Outcome<std::optional<CommandLine>> parseCommandLine(int argc, char** argv) {
    return Parser(std::vector<std::string>(argv + 1, argv + argc)).parse();
}

}  // namespace cli
