/*
 * Finds the command for a flag and runs it with the filter module. The flag is first resolved to a
 * name by findCommandSyntax, and that name is then looked up in the table here, so a command needs
 * an entry in both places to be found.
 */
#include "CommandTable.hpp"

#include <algorithm>
#include <iterator>

#include "Commands.hpp"
#include "ModuleLocation.hpp"

namespace cli {

namespace {

constexpr Command kCommands[] = {
    {CommandName::Export, &runSingleExport, ModuleNeed::Required},
    {CommandName::Animate, &runAnimate, ModuleNeed::Required},
    {CommandName::Batch, &runBatch, ModuleNeed::Required},
    {CommandName::Demo, &runDemo, ModuleNeed::Required},
    {CommandName::Version, &runVersion, ModuleNeed::Optional},
    {CommandName::Describe, &runDescribe, ModuleNeed::Required},
    {CommandName::Options, &runOptions, ModuleNeed::Required},
};

}  // namespace

const Command* findCommand(std::string_view flag) {
    const CommandSyntax* syntax = findCommandSyntax(flag);
    if (syntax == nullptr) return nullptr;
    const auto found =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [syntax](const Command& command) { return command.name == syntax->name; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

int runCommand(const Command& command, const CommandLine& commandLine) {
    // Tried for every command, even one that can do without it. The outcome stays in this
    // function, so the pointers in the context are valid only until the command returns.
    const Outcome<FilterModule> module = loadFilterModule(commandLine.modulePath);
    if (module.ok()) return command.run(CommandContext{commandLine, &module.value()});
    if (command.module == ModuleNeed::Required) {
        report(module.failure());
        return module.failure().exitStatus;
    }
    return command.run(CommandContext{commandLine, nullptr, &module.failure()});
}

}  // namespace cli
