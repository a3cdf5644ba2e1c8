#include <cstdio>
#include <exception>
#include <new>

#include "cli/Cancellation.hpp"
#include "cli/CommandLine.hpp"
#include "cli/CommandTable.hpp"
#include "cli/HelpText.hpp"

int main(int argc, char** argv) {
    cli::installSignalHandlers();
    cli::Outcome<std::optional<cli::CommandLine>> parsed = cli::parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        cli::report(parsed.failure());
        std::fprintf(stderr, "%s\n", cli::kHelpHint);
        return parsed.failure().exitStatus;
    }
    if (!parsed.value()) {
        std::fputs(cli::helpText().c_str(), stdout);
        return cli::kExitSuccess;
    }
    const cli::CommandLine& commandLine = *parsed.value();
    try {
        return cli::runCommand(*cli::findCommand(commandLine.command), commandLine);
    } catch (const std::bad_alloc&) {
        cli::report(cli::Failure{cli::kExitFailure, {}, "not enough memory"});
        return cli::kExitFailure;
    } catch (const std::exception& error) {
        cli::report(cli::Failure{cli::kExitFailure, {}, error.what()});
        return cli::kExitFailure;
    }
}
