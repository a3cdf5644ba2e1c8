/*
 * Maps a command flag to its function, its operands and its need for an output, by a linear search
 * through a constant table.
 */
#include "CommandTable.hpp"

#include <algorithm>
#include <iterator>

#include "Commands.hpp"

namespace cli {

namespace {

constexpr Command kCommands[] = {
    {"", &runSingleExport, Operands::OneInput, true},
    {"--animate", &runAnimate, Operands::Inputs, true},
    {"--batch", &runBatch, Operands::Inputs, true},
    {"--demo", &runDemo, Operands::OptionalDirectory, false},
    {"--version", &runVersion, Operands::None, false},
    {"--describe", &runDescribe, Operands::None, false},
    {"--options", &runOptions, Operands::None, false},
};

}  // namespace

const Command* findCommand(std::string_view flag) {
    // The result points into the static table, so it stays valid until the program ends and the
    // caller must not free it.
    const auto found =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [flag](const Command& command) { return command.flag == flag; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

}  // namespace cli
