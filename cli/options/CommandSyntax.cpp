/*
 * Keeps the one list of commands and finds a command in it by flag. Both functions hand out
 * references or pointers into a single vector that is never changed, so callers own nothing and
 * must not free what they get. The option table walks the same list to make its rows.
 */
#include "CommandSyntax.hpp"

#include <algorithm>

namespace cli {

const std::vector<CommandSyntax>& commandSyntaxTable() {
    // Built on the first call, not at startup: the option table is a global in another source file
    // and calls this while globals are still being built.
    static const std::vector<CommandSyntax> commands = {
        {CommandName::Export, "", "", Operands::OneInput, true},
        {CommandName::Animate, "--animate", "the inputs' frames, in order, become one animation",
         Operands::Inputs, true},
        {CommandName::Batch, "--batch",
         "each INPUT is exported on its own to DIR/NAME.gif, N exports at once (-j)",
         Operands::Inputs, true},
        {CommandName::Demo, "--demo",
         "export the built-in demo graphics to DIR (default ./gifexport-demo)",
         Operands::OptionalDirectory, false},
        {CommandName::Options, "--options",
         "set the kept GIF options (Interlaced, KeepTransparency) in the filter's dialog on the "
         "terminal",
         Operands::None, false},
        {CommandName::Version, "--version",
         "print the program's version, then the filter module's version record", Operands::None,
         false},
        {CommandName::Describe, "--describe", "print the filter module's description",
         Operands::None, false},
    };
    return commands;
}

const CommandSyntax* findCommandSyntax(std::string_view flag) {
    const std::vector<CommandSyntax>& commands = commandSyntaxTable();
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [flag](const CommandSyntax& syntax) { return syntax.flag == flag; });
    return found == commands.end() ? nullptr : &*found;
}

}  // namespace cli
