#pragma once

#include <string_view>

#include "CommandLine.hpp"
#include "CommandSyntax.hpp"
#include "FilterModule.hpp"

namespace cli {

// How a command needs the filter module, which every command works through.
enum class ModuleNeed {
    // Loaded before the command runs; a module that cannot be loaded is
    // reported and the command does not run.
    Required,
    // Loaded when it can be; the command runs either way and gets the reason
    // when it could not.
    Optional,
};

// What a command runs with: the parsed command line and, as its table entry
// asks, the loaded module (null when there is none).
struct CommandContext {
    const CommandLine& commandLine;
    const FilterModule* module = nullptr;
    const Failure* moduleFailure = nullptr;
};

using CommandFunction = int (*)(const CommandContext& context);

struct Command {
    CommandName name;
    CommandFunction run;
    ModuleNeed module;
};

// The command for a flag, or null when the flag names none. The empty flag
// is the plain export of one input.
const Command* findCommand(std::string_view flag);

// Loads the module when the command needs it, then runs the command.
int runCommand(const Command& command, const CommandLine& commandLine);

}  // namespace cli
