/*
 * Declares the command functions under one shared signature, so that a table can hold them; their
 * results serve as exit statuses.
 */
#pragma once

#include "CommandLine.hpp"

namespace cli {

int runSingleExport(const CommandLine& commandLine);
int runAnimate(const CommandLine& commandLine);
int runBatch(const CommandLine& commandLine);
int runDemo(const CommandLine& commandLine);
int runVersion(const CommandLine& commandLine);
int runDescribe(const CommandLine& commandLine);
int runOptions(const CommandLine& commandLine);

}  // namespace cli
