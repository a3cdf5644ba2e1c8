/*
 * Declares the program's commands. Each takes the same context, built before it runs, and returns
 * an exit status for its caller.
 */
#pragma once

#include "CommandLine.hpp"
#include "CommandTable.hpp"

namespace cli {

int runSingleExport(const CommandContext& context);
int runAnimate(const CommandContext& context);
int runBatch(const CommandContext& context);
int runDemo(const CommandContext& context);
int runVersion(const CommandContext& context);
int runDescribe(const CommandContext& context);
int runOptions(const CommandContext& context);

}  // namespace cli
