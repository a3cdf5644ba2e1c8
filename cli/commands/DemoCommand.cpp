/*
 * Draws the built-in demo pictures and writes each as a GIF file into one directory, which is
 * created first if needed. The pictures are already in memory, so the jobs name no inputs and go
 * straight to the pipeline's picture stage. The first failure ends the run with that failure's
 * status, and files written before it stay.
 */
#include <cstdio>
#include <filesystem>

#include "Commands.hpp"
#include "DemoGraphics.hpp"
#include "ExportPipeline.hpp"
#include "ModuleLocation.hpp"
#include "PrintableText.hpp"

namespace cli {

namespace {

constexpr const char* kDefaultDemoDirectory = "gifexport-demo";

}  // namespace

int runDemo(const CommandContext& context) {
    const CommandLine& commandLine = context.commandLine;
    const std::filesystem::path directory =
        commandLine.operands.empty() ? kDefaultDemoDirectory : commandLine.operands.front();
    std::error_code error;
    // A directory that already exists sets no error, so the command can be run again on the same
    // place.
    std::filesystem::create_directories(directory, error);
    if (error) {
        report(writeFailure(directory.string(), "cannot create the directory: " + error.message()));
        return kExitFailure;
    }
    ProgressBar bar(commandLine.quiet);
    for (DemoGraphic& demo : demoGraphics()) {
        const ExportJob job{{},
                            Assembly::AsImported,
                            (directory / demo.fileName).string(),
                            commandLine.settings,
                            writeProtectedFor(commandLine)};
        std::vector<Picture> pictures;
        pictures.push_back(std::move(demo.picture));
        if (std::optional<Failure> failure =
                exportPictures(std::move(pictures), job, *context.module, &bar)) {
            report(*failure);
            return failure->exitStatus;
        }
        // The path goes to standard output only once its export has succeeded.
        std::printf("%s\n", printableText(job.output).c_str());
    }
    return kExitSuccess;
}

}  // namespace cli
