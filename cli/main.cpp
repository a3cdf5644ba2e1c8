#include <malloc.h>

#include <cstdio>
#include <exception>
#include <new>

#include "Cancellation.hpp"
#include "CommandLine.hpp"
#include "CommandTable.hpp"
#include "HelpText.hpp"

namespace {

// Pixel buffers of a megabyte and more are mapped for themselves and given
// back to the system when freed. By default glibc raises this threshold
// after the first such free and keeps later buffers in per-thread arenas,
// so batch workers running one after another would each keep the memory of
// their largest job, and the shared pixel budget would not bound what the
// process holds.
constexpr int kOwnMappingFromBytes = 1 << 20;

void returnLargeBuffersToTheSystem() {
#if defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    returnLargeBuffersToTheSystem();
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
