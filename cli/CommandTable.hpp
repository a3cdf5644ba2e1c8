#pragma once

#include <string_view>

#include "CommandLine.hpp"

namespace cli {

// What a command takes besides options.
enum class Operands {
    None,
    OneInput,
    Inputs,
    OptionalDirectory,
};

using CommandFunction = int (*)(const CommandLine& commandLine);

struct Command {
    std::string_view flag;
    CommandFunction run;
    Operands operands;
    bool needsOutput;
};

// The command for a flag, or null when the flag names none. The empty flag
// is the plain export of one input.
const Command* findCommand(std::string_view flag);

}  // namespace cli
