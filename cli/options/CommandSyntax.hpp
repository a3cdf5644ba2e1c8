#pragma once

#include <string_view>

namespace cli {

// What a command takes besides options.
enum class Operands {
    None,
    OneInput,
    Inputs,
    OptionalDirectory,
};

// How a command is written: what it takes besides options and whether it
// writes to -o. The parser checks a command line against it; what the
// command does is the command table's.
struct CommandSyntax {
    std::string_view flag;
    Operands operands;
    bool needsOutput;
};

// The syntax of the command a flag names, or null when the flag names none.
// The empty flag is the plain export of one input.
const CommandSyntax* findCommandSyntax(std::string_view flag);

}  // namespace cli
