#include "CommandTable.hpp"

#include <algorithm>
#include <iterator>

#include "Commands.hpp"
#include "ModuleLocation.hpp"

namespace cli {

namespace {

constexpr Command kCommands[] = {
    {"", &runSingleExport, ModuleNeed::Required},
    {"--animate", &runAnimate, ModuleNeed::Required},
    {"--batch", &runBatch, ModuleNeed::Required},
    {"--demo", &runDemo, ModuleNeed::Required},
    {"--version", &runVersion, ModuleNeed::Optional},
    {"--describe", &runDescribe, ModuleNeed::Required},
    {"--options", &runOptions, ModuleNeed::Required},
};

}  // namespace

const Command* findCommand(std::string_view flag) {
    const auto found =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [flag](const Command& command) { return command.flag == flag; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

int runCommand(const Command& command, const CommandLine& commandLine) {
    if (command.module == ModuleNeed::None) return command.run(CommandContext{commandLine});
    const Outcome<FilterModule> module = loadFilterModule(commandLine.modulePath);
    if (module.ok()) return command.run(CommandContext{commandLine, &module.value()});
    if (command.module == ModuleNeed::Required) {
        report(module.failure());
        return module.failure().exitStatus;
    }
    return command.run(CommandContext{commandLine, nullptr, &module.failure()});
}

}  // namespace cli
