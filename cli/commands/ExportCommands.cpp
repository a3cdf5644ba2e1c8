/*
 * Turns the command line into an export job, runs it and prints what there is to say about the
 * result on standard error. Exporting one picture and building an animation share this path and
 * differ only in how the inputs are assembled. The caller must have set both the output and the
 * module, as they are dereferenced without a check.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Commands.hpp"
#include "ExportPipeline.hpp"
#include "ExportSummaryLine.hpp"
#include "ModuleLocation.hpp"
#include "ReexportGrowth.hpp"

namespace cli {

namespace {

// The summary is for a person watching: never with --quiet, and only when
// stderr is a terminal.
bool showsSummary(const CommandLine& commandLine) {
    return !commandLine.quiet && ::isatty(STDERR_FILENO) == 1;
}

int runExport(const CommandContext& context, Assembly assembly) {
    const CommandLine& commandLine = context.commandLine;
    // A steady clock keeps the elapsed time right when the system time is changed during the
    // export.
    const auto start = std::chrono::steady_clock::now();
    const ExportJob job{commandLine.operands, assembly, *commandLine.output, commandLine.settings,
                        writeProtectedFor(commandLine)};
    ProgressBar bar(commandLine.quiet);
    ExportSummary summary;
    const std::optional<Failure> failure = exportFiles(job, *context.module, &bar, &summary);
    if (failure) {
        report(*failure);
        return failure->exitStatus;
    }
    if (showsSummary(commandLine)) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%s\n", exportSummaryLine(summary, elapsed.count()).c_str());
    }
    // The note sets one input against the output, so several inputs give none. Unlike the summary,
    // it is also written when standard error is not a terminal.
    if (!commandLine.quiet && job.inputs.size() == 1) {
        if (const std::optional<std::string> note =
                reexportGrowthNote(job.inputs.front(), job.output)) {
            std::fprintf(stderr, "%s\n", note->c_str());
        }
    }
    return kExitSuccess;
}

}  // namespace

int runSingleExport(const CommandContext& context) {
    return runExport(context, Assembly::AsImported);
}

int runAnimate(const CommandContext& context) {
    return runExport(context, Assembly::Animation);
}

}  // namespace cli
