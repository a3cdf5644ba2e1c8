/*
 * Imports input files into pictures, assembles them into one graphic and lets the filter module
 * write it to the output. exportFiles does the importing and continues in exportPictures, which
 * can also be entered with pictures already in memory. The first failure ends the run, and
 * cancellation is looked for after each import and again once the filter has returned. The output
 * is committed only when both the filter and the final flush have succeeded.
 */
#include "ExportPipeline.hpp"

#include <filesystem>

#include "Cancellation.hpp"
#include "ExportOptions.hpp"
#include "FileOutputStream.hpp"
#include "OutputDestination.hpp"
#include "PictureImporter.hpp"
#include "TransparencyOption.hpp"

namespace cli {

namespace {

std::string describeStreamError(std::uint32_t errorWord) {
    switch (errorWord) {
        case host::kStreamErrorDiskFull:
            return "write failed: no space left on the device, or the file size limit was reached";
        case host::kStreamErrorBrokenPipe:
            return "write failed: the reading end of the pipe was closed";
        default:
            return "write failed";
    }
}

std::size_t frameCountOf(const host::HostGraphic& graphic) {
    return graphic.isAnimated() ? graphic.animation().frameCount() : 1;
}

std::string labelFor(const std::string& output) {
    return output == "-" ? output : std::filesystem::path(output).filename().string();
}

std::optional<Failure> writeGraphic(host::HostGraphic& graphic, host::FilterOptionStore& store,
                                    const std::string& output, const FilterModule& module,
                                    ProgressBar* bar) {
    // Opened only now, after import and assembly, so a failure in either leaves the output
    // untouched.
    Outcome<OutputDestination> destination = OutputDestination::open(output);
    if (!destination.ok()) return destination.failure();
    ExportProgress progress(bar, labelFor(output), frameCountOf(graphic));
    host::FileOutputStream stream(destination.value().fileDescriptor());
    const bool exported =
        module.graphicExport()(stream, graphic, &ExportProgress::callback, &progress, &store);
    // Flushed even when the filter has failed, so that a stream error such as a full disk is
    // reported rather than the filter's general failure.
    const bool flushed = stream.flush();
    if (bar != nullptr) bar->clear();
    const std::string& shownPath = destination.value().path();
    // Tested before the other results, or an interrupted export would be reported as a write
    // failure.
    if (cancellationRequested()) {
        return Failure{cancellationExitStatus(), shownPath, "cancelled, nothing written"};
    }
    if (!flushed) return writeFailure(shownPath, describeStreamError(stream.error()));
    if (!exported) return writeFailure(shownPath, "the filter could not write the graphic");
    return destination.value().commit();
}

}  // namespace

std::optional<Failure> exportFiles(const ExportJob& job, const FilterModule& module,
                                   ProgressBar* bar, const PixelReservation& reservation) {
    std::vector<Picture> pictures;
    for (const std::string& input : job.inputs) {
        Outcome<Picture> picture = importPictureFile(input, job.settings.maxPixels, reservation);
        if (!picture.ok()) return picture.failure();
        pictures.push_back(std::move(picture.value()));
        if (cancellationRequested()) {
            return Failure{cancellationExitStatus(), job.output, "cancelled, nothing written"};
        }
    }
    return exportPictures(std::move(pictures), job, module, bar);
}

std::optional<Failure> exportPictures(std::vector<Picture> pictures, const ExportJob& job,
                                      const FilterModule& module, ProgressBar* bar) {
    // Made before assembly because the kept transparency option decides whether frames may be
    // optimised.
    std::unique_ptr<host::FilterOptionStore> store = makeOptionStore(job.settings);
    ExportSettings settings = job.settings;
    // Optimised frames rely on their masks; without transparency every frame
    // goes whole.
    if (!keepsTransparency(*store)) settings.optimize = false;
    Outcome<host::HostGraphic> graphic =
        assembleGraphic(std::move(pictures), job.assembly, settings);
    if (!graphic.ok()) {
        Failure failure = graphic.failure();
        // Assembly's own failures carry no file name. A single input is named as the cause; with
        // several, the output stands for them all.
        failure.subject = job.inputs.size() == 1 ? job.inputs.front() : job.output;
        return failure;
    }
    host::HostGraphic handedOver = applyTransparencyOption(graphic.value(), *store);
    return writeGraphic(handedOver, *store, job.output, module, bar);
}

}  // namespace cli
