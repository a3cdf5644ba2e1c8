/*
 * Runs the two exports that write one output, both through a helper that loads the filter module,
 * exports and turns a failure into a report and an exit status.
 */
#include "Commands.hpp"
#include "ExportPipeline.hpp"
#include "ModuleLocation.hpp"

namespace cli {

namespace {

int runExport(const CommandLine& commandLine, Assembly assembly) {
    Outcome<FilterModule> module = loadFilterModule(commandLine.modulePath);
    if (!module.ok()) {
        report(module.failure());
        return module.failure().exitStatus;
    }
    // The output is dereferenced without a test, so a command line lacking one must be turned away
    // earlier.
    const ExportJob job{commandLine.operands, assembly, *commandLine.output, commandLine.settings};
    ProgressBar bar(commandLine.quiet);
    const std::optional<Failure> failure = exportFiles(job, module.value(), &bar);
    if (!failure) return kExitSuccess;
    report(*failure);
    return failure->exitStatus;
}

}  // namespace

int runSingleExport(const CommandLine& commandLine) {
    return runExport(commandLine, Assembly::AsImported);
}

int runAnimate(const CommandLine& commandLine) {
    return runExport(commandLine, Assembly::Animation);
}

}  // namespace cli
