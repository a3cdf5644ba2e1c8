// Each command is written once, in its syntax; the option table offers its
// flag and the command table holds what it does.
#include <gtest/gtest.h>

#include <string>

#include "CommandSyntax.hpp"
#include "CommandTable.hpp"
#include "OptionTable.hpp"

namespace {

TEST(CommandTable, EveryCommandHasItsFlagAndItsAction) {
    for (const cli::CommandSyntax& syntax : cli::commandSyntaxTable()) {
        const std::string flag(syntax.flag);
        SCOPED_TRACE(flag.empty() ? std::string("the plain export") : flag);
        const cli::Command* command = cli::findCommand(syntax.flag);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->name, syntax.name);
        EXPECT_NE(command->run, nullptr);
        if (syntax.flag.empty()) continue;
        const cli::OptionEntry* option = cli::findOption(syntax.flag);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->group, cli::OptionGroup::Command);
        EXPECT_EQ(option->help, syntax.help);
    }
}

TEST(CommandTable, AFlagOfNoCommandFindsNone) {
    for (const char* flag : {"--help", "--output", "--animation", "animate"}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(cli::findCommand(flag), nullptr);
    }
}

}  // namespace
