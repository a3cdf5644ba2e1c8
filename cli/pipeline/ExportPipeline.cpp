/*
 * Turns input files, or pictures already in memory, into one GIF at the job's output. exportFiles
 * obtains one picture per input, in order, and exportPictures starts from ready ones; both then
 * run exportStagedPictures, which resolves the options, assembles the graphic and passes it to
 * writeGraphic for the filter call and the commit. Through these steps an empty optional failure
 * means success. The progress stages hang on the caller's bar, so a null bar switches them off. A
 * cancelling signal is looked for after each input and after writing, surfaces from optimisation
 * as an exception, and becomes a failure carrying the signal's exit status.
 */
#include "ExportPipeline.hpp"

#include <cstdio>
#include <filesystem>

#include "Cancellation.hpp"
#include "DecodingAhead.hpp"
#include "DecodingTicker.hpp"
#include "ExportOptions.hpp"
#include "FileOutputStream.hpp"
#include "FilterStopReason.hpp"
#include "KeepTransparencyOption.hpp"
#include "OptimizationProgress.hpp"
#include "OptimizationStopped.hpp"
#include "OutputDestination.hpp"
#include "PictureImporter.hpp"
#include "PrintableText.hpp"
#include "StagedProgress.hpp"

namespace cli {

namespace {

constexpr std::uint32_t kFullPercent = 100;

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

host::Size pixelSizeOf(const host::HostGraphic& graphic) {
    return graphic.isAnimated() ? graphic.animation().displaySize : graphic.bitmap().sizePixels();
}

// Keeps "-" as it is and cuts other paths to their last component, so "out/a.gif" shows as
// "a.gif".
std::string labelFor(const std::string& output) {
    return output == "-" ? output : std::filesystem::path(output).filename().string();
}

// The options handed to the filter for one export: those it reads, resolved
// from the command line and the kept options. They go to the filter on a
// store that keeps nothing, so that the reason the filter writes back when it
// fails does not join the kept options.
host::FilterData exportOptions(const host::FilterOptionStore& store) {
    host::FilterData options;
    for (const gifoptions::ExportOption& option : gifoptions::kExportOptions) {
        options.push_back({option.key, store.readInteger(option.key, option.missingValue)});
    }
    return options;
}

// Why the filter did not write the graphic, from the reason it gave.
std::string describeExportFailure(const host::FilterOptionStore& exportStore,
                                  const host::HostGraphic& graphic, std::uint32_t streamError) {
    const std::optional<gifoptions::StopReason> reason = filterStopReason(exportStore);
    // StreamError says just that the stream failed; the stream's own error word tells a full disk
    // from a broken pipe.
    if (reason == gifoptions::StopReason::StreamError) return describeStreamError(streamError);
    if (reason) {
        if (std::optional<std::string> described = describeFilterStop(*reason, graphic)) {
            return *described;
        }
    }
    return "the filter could not write the graphic";
}

// Call this once a signal has been recorded: before that, cancellationExitStatus() is a bare 128.
Failure cancelled(const std::string& subject) {
    return Failure{cancellationExitStatus(), subject, "cancelled, nothing written"};
}

// A destination written directly keeps what went out before the
// cancellation: a reader may have taken it already.
Failure cancelledWriting(const OutputDestination& destination,
                         const host::FileOutputStream& stream) {
    // For an indirect destination the count is taken as zero: writeGraphic returns this failure
    // before commit(), so the message stays "nothing written".
    const std::uint64_t delivered = destination.writesDirectly() ? stream.bytesDelivered() : 0;
    if (delivered == 0) return cancelled(destination.path());
    return Failure{cancellationExitStatus(), destination.path(),
                   "cancelled after " + std::to_string(delivered) +
                       " bytes had gone out; what was written is an incomplete GIF"};
}

// Assembles the graphic; nothing when a signal cancelled its optimisation.
std::optional<Outcome<host::HostGraphic>> assembleUnlessCancelled(std::vector<Picture> pictures,
                                                                  const ExportJob& job,
                                                                  const ExportSettings& settings,
                                                                  StagedProgress* stages) {
    // The exception is turned into an empty optional, which keeps a cancellation apart from an
    // assembly failure held inside the Outcome.
    try {
        return assembleGraphic(std::move(pictures), job.assembly, settings,
                               optimizationProgress(stages, labelFor(job.output)));
    } catch (const animation::OptimizationStopped&) {
        return std::nullopt;
    }
}

// Opens the destination, runs the filter into it and commits; each early return before commit()
// leaves the output uncommitted. The bar, the stages and the summary may be null.
std::optional<Failure> writeGraphic(host::HostGraphic& graphic, host::FilterOptionStore& store,
                                    const ExportJob& job, const FilterModule& module,
                                    ProgressBar* bar, StagedProgress* stages,
                                    ExportSummary* summary) {
    const std::string& output = job.output;
    Outcome<OutputDestination> destination = OutputDestination::open(output, job.writeProtected);
    if (!destination.ok()) return destination.failure();
    if (stages != nullptr) stages->enter(StagedProgress::Stage::Writing);
    ExportProgress progress(stages, labelFor(output), frameCountOf(graphic));
    host::FileOutputStream stream(destination.value().fileDescriptor(), &cancellationRequested);
    const host::FilterData options = exportOptions(store);
    host::FilterOptionStore exportStore("", &options);
    const bool exported =
        module.graphicExport()(stream, graphic, &ExportProgress::callback, &progress, &exportStore);
    // Flushing runs even after a failed export, and its result is kept separately, because
    // buffered bytes can fail to go out after the filter reported success.
    const bool flushed = stream.flush();
    // The filter reports each frame as it starts it; the end of the last
    // one is the end of the bar.
    if (exported && flushed) ExportProgress::callback(&progress, kFullPercent);
    if (bar != nullptr) bar->clear();
    const std::string& shownPath = destination.value().path();
    // Asked first, because a signal can also make the export or the flush fail, and those would
    // then read as write errors.
    if (cancellationRequested()) return cancelledWriting(destination.value(), stream);
    if (!flushed) return writeFailure(shownPath, describeStreamError(stream.error()));
    if (!exported) {
        return writeFailure(shownPath, describeExportFailure(exportStore, graphic, stream.error()));
    }
    // Committing comes last, after both the filter and the flush succeeded, and the summary is
    // filled only once it has worked.
    if (std::optional<Failure> failure = destination.value().commit()) return failure;
    if (summary != nullptr) {
        *summary = ExportSummary{shownPath, pixelSizeOf(graphic), frameCountOf(graphic),
                                 stream.position()};
    }
    return std::nullopt;
}

// The bar while one of the job's inputs is decoded: each input has an
// equal share of the decoding stage.
std::optional<DecodingTicker> decodingTicker(StagedProgress* stages, const ExportJob& job,
                                             std::size_t index,
                                             const FramesDecoded& framesDecoded) {
    if (stages == nullptr) return std::nullopt;
    const std::size_t count = job.inputs.size();
    std::string detail =
        count > 1 ? std::to_string(index + 1) + "/" + std::to_string(count) + " files" : "";
    // With four inputs, index 1 runs from 0.25 to 0.5 of the decoding stage, and its detail reads
    // "2/4 files".
    const DecodingShare share{static_cast<double>(index) / static_cast<double>(count),
                              static_cast<double>(index + 1) / static_cast<double>(count)};
    return std::optional<DecodingTicker>(std::in_place, *stages, share,
                                         "decoding " + labelFor(job.inputs[index]),
                                         std::move(detail), &framesDecoded);
}

// Both entry points end here. One store, made from the job's settings, decides on transparency and
// later supplies the filter's options, so the two agree.
std::optional<Failure> exportStagedPictures(std::vector<Picture> pictures, const ExportJob& job,
                                            const FilterModule& module, ProgressBar* bar,
                                            StagedProgress* stages, ExportSummary* summary) {
    std::unique_ptr<host::FilterOptionStore> store = makeOptionStore(job.settings);
    // A copy, because optimisation may be switched off below while the job stays const.
    ExportSettings settings = job.settings;
    // Optimised frames rely on their masks; without transparency every frame
    // goes whole.
    if (!keepsTransparency(*store)) settings.optimize = false;
    std::optional<Outcome<host::HostGraphic>> assembled =
        assembleUnlessCancelled(std::move(pictures), job, settings, stages);
    // No destination has been opened yet, so "nothing written" holds.
    if (!assembled) {
        if (bar != nullptr) bar->clear();
        return cancelled(job.output);
    }
    Outcome<host::HostGraphic>& graphic = *assembled;
    if (!graphic.ok()) {
        Failure failure = graphic.failure();
        // An assembly failure names the input when there is just one, otherwise the output.
        failure.subject = job.inputs.size() == 1 ? job.inputs.front() : job.output;
        return failure;
    }
    host::HostGraphic handedOver = applyKeepTransparency(graphic.value(), *store);
    return writeGraphic(handedOver, *store, job, module, bar, stages, summary);
}

std::optional<StagedProgress> stagesOn(ProgressBar* bar) {
    if (bar == nullptr) return std::nullopt;
    return std::optional<StagedProgress>(std::in_place, *bar);
}

// What the import has to say about how it read an input, on lines of
// their own below the bar.
void showNotes(const Picture& picture, const std::string& input, ProgressBar* bar) {
    // Returns before clearing, so an input without notes leaves the bar on screen.
    if (picture.notes.empty()) return;
    if (bar != nullptr) bar->clear();
    for (const std::string& note : picture.notes) {
        std::fprintf(stderr, "gifexport: %s: %s\n", printableText(input).c_str(), note.c_str());
    }
}

}  // namespace

OutputDestination::WriteProtected writeProtectedFor(const CommandLine& commandLine) {
    return commandLine.force ? OutputDestination::WriteProtected::Replace
                             : OutputDestination::WriteProtected::Refuse;
}

// Inputs are taken in the order given; the first one that fails, or a cancellation noticed between
// them, ends the export before the output is opened.
std::optional<Failure> exportFiles(const ExportJob& job, const FilterModule& module,
                                   ProgressBar* bar, ExportSummary* summary,
                                   const PixelReservation& reservation) {
    std::vector<Picture> pictures;
    std::optional<StagedProgress> stages = stagesOn(bar);
    // Sized once and declared before `ahead`: its elements are handed out by address, so the
    // vector must not grow, and it is destroyed after the decoder that was given them.
    std::vector<FramesDecoded> framesDecoded(job.inputs.size());
    std::optional<DecodingAhead> ahead;
    // A clip exported on its own is resampled as it is read; beside other
    // inputs, the size comes from them all.
    const ClipRequest clip{job.settings.clip, job.settings.frameRate,
                           job.inputs.size() == 1 ? job.settings.resize : ResizeRequest{}};
    // When the inputs cannot be decoded ahead, `ahead` stays empty and each one is imported in
    // turn inside the loop.
    if (decodableAhead(job.inputs)) {
        ahead.emplace(job.inputs, job.settings.maxPixels, reservation, clip, framesDecoded.data());
    }
    for (std::size_t index = 0; index < job.inputs.size(); ++index) {
        const std::string& input = job.inputs[index];
        // The lambda bounds the ticker's life: it is destroyed as soon as this input is decoded,
        // before a failure is returned or notes are printed.
        Outcome<Picture> picture = [&] {
            const std::optional<DecodingTicker> ticker =
                decodingTicker(stages ? &*stages : nullptr, job, index, framesDecoded[index]);
            if (ahead) return ahead->take(index);
            return importPictureFile(input, job.settings.maxPixels, reservation, clip,
                                     &framesDecoded[index]);
        }();
        if (!picture.ok()) return picture.failure();
        showNotes(picture.value(), input, bar);
        pictures.push_back(std::move(picture.value()));
        // Checked after the input's own failure, so a signal during decoding stops the loop before
        // the next input is taken.
        if (cancellationRequested()) return cancelled(job.output);
    }
    return exportStagedPictures(std::move(pictures), job, module, bar, stages ? &*stages : nullptr,
                                summary);
}

// Skips decoding for pictures the caller already has; job.inputs still matters, as its size
// decides which name an assembly failure carries.
std::optional<Failure> exportPictures(std::vector<Picture> pictures, const ExportJob& job,
                                      const FilterModule& module, ProgressBar* bar,
                                      ExportSummary* summary) {
    std::optional<StagedProgress> stages = stagesOn(bar);
    return exportStagedPictures(std::move(pictures), job, module, bar, stages ? &*stages : nullptr,
                                summary);
}

}  // namespace cli
