#include "CommandSyntax.hpp"

#include <algorithm>
#include <iterator>

namespace cli {

namespace {

constexpr CommandSyntax kCommandSyntaxes[] = {
    {"", Operands::OneInput, true},       {"--animate", Operands::Inputs, true},
    {"--batch", Operands::Inputs, true},  {"--demo", Operands::OptionalDirectory, false},
    {"--version", Operands::None, false}, {"--describe", Operands::None, false},
    {"--options", Operands::None, false},
};

}  // namespace

const CommandSyntax* findCommandSyntax(std::string_view flag) {
    const auto found =
        std::find_if(std::begin(kCommandSyntaxes), std::end(kCommandSyntaxes),
                     [flag](const CommandSyntax& syntax) { return syntax.flag == flag; });
    return found == std::end(kCommandSyntaxes) ? nullptr : &*found;
}

}  // namespace cli
