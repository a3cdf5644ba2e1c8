#include <malloc.h>

#include <cstdio>
#include <exception>
#include <new>

#include "Cancellation.hpp"
#include "CommandLine.hpp"
#include "CommandTable.hpp"
#include "HelpText.hpp"

namespace {

// Batch jobs map pixel buffers of a megabyte and more for themselves and
// give them back to the system when freed. By default glibc raises this
// threshold after the first such free and keeps later buffers in per-thread
// arenas, so batch workers running one after another would each keep the
// memory of their largest job, and the shared pixel budget would not bound
// what the process holds.
constexpr int kOwnMappingFromBytes = 1 << 20;
// One export keeps its buffers in one arena instead: a clip allocates
// screens and frames of the same sizes again for every frame, and mapping
// each for itself made the kernel clear several gigabytes of fresh pages
// for two seconds of 1080p, a third of the export's time. Held in one arena
// they are used again; more arenas would each keep their own.
constexpr int kArenasOfOneExport = 1;

void chooseBufferPolicy(const cli::Command& command) {
#if defined(M_MMAP_THRESHOLD) && defined(M_ARENA_MAX)
    if (command.name == cli::CommandName::Batch) {
        mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
    } else {
        mallopt(M_ARENA_MAX, kArenasOfOneExport);
    }
#else
    (void)command;
#endif
}

}  // namespace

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
    const cli::Command& command = *cli::findCommand(commandLine.command);
    chooseBufferPolicy(command);
    try {
        return cli::runCommand(command, commandLine);
    } catch (const std::bad_alloc&) {
        cli::report(cli::Failure{cli::kExitFailure, {}, "not enough memory"});
        return cli::kExitFailure;
    } catch (const std::exception& error) {
        cli::report(cli::Failure{cli::kExitFailure, {}, error.what()});
        return cli::kExitFailure;
    }
}
