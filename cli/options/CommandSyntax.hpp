#pragma once

#include <string_view>
#include <vector>

namespace cli {

// The program's commands: each but the plain export is chosen by its flag.
enum class CommandName {
    Export,
    Animate,
    Batch,
    Demo,
    Options,
    Version,
    Describe,
};

// What a command takes besides options.
enum class Operands {
    None,
    OneInput,
    Inputs,
    OptionalDirectory,
};

// How a command is written: its flag, what it takes besides options and
// whether it writes to -o. The parser checks a command line against it and
// the option table lists its flag; what the command does is the command
// table's.
struct CommandSyntax {
    CommandName name;
    std::string_view flag;  // empty for the plain export of one input
    std::string_view help;
    Operands operands;
    bool needsOutput;
};

// Every command, in the order --help lists them.
const std::vector<CommandSyntax>& commandSyntaxTable();

// The syntax of the command a flag names, or null when the flag names none.
// The empty flag is the plain export of one input.
const CommandSyntax* findCommandSyntax(std::string_view flag);

}  // namespace cli
