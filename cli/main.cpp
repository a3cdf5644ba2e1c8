#include <cstdio>
#include <exception>
#include <new>

#include "Cancellation.hpp"
#include "CommandLine.hpp"
#include "CommandTable.hpp"

int main(int argc, char** argv) {
    cli::installSignalHandlers();
    cli::Outcome<std::optional<cli::CommandLine>> parsed = cli::parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        cli::report(parsed.failure());
        std::fputs(cli::usageText(), stderr);
        std::fputs("Try 'gifexport --help' for more.\n", stderr);
        return parsed.failure().exitStatus;
    }
    if (!parsed.value()) {
        std::printf("%s\n%s", cli::usageText(), cli::helpText());
        return cli::kExitSuccess;
    }
    const cli::CommandLine& commandLine = *parsed.value();
    try {
        return cli::findCommand(commandLine.command)->run(commandLine);
    } catch (const std::bad_alloc&) {
        cli::report(cli::Failure{cli::kExitFailure, {}, "not enough memory"});
        return cli::kExitFailure;
    } catch (const std::exception& error) {
        cli::report(cli::Failure{cli::kExitFailure, {}, error.what()});
        return cli::kExitFailure;
    }
}
