/*
 * Exports many inputs at once, each to its own GIF in one directory. The whole plan is made first,
 * so that two inputs aiming at the same output stop the batch before anything is written. Then the
 * filter module is loaded, the directory is made, and worker threads draw jobs from a shared
 * atomic index, held back by a common pixel budget. Failures are reported as they happen and
 * counted, and the counts decide the summary and the exit status.
 */
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <thread>

#include "Cancellation.hpp"
#include "Commands.hpp"
#include "ExportPipeline.hpp"
#include "ModuleLocation.hpp"
#include "PrintableText.hpp"
#include "SharedPixelBudget.hpp"

namespace cli {

namespace {

constexpr const char* kGifExtension = ".gif";

// Needs commandLine.output to be set. Touches no files: it only derives names and refuses clashes,
// so a/x.png and b/x.jpg together fail because both would become x.gif.
Outcome<std::vector<ExportJob>> planJobs(const CommandLine& commandLine) {
    const std::filesystem::path directory = *commandLine.output;
    std::map<std::filesystem::path, std::string> inputForOutput;
    std::vector<ExportJob> jobs;
    for (const std::string& input : commandLine.operands) {
        std::filesystem::path output = directory / std::filesystem::path(input).stem();
        // += appends without a path separator. stem() drops just the last extension, so
        // scan.v2.png becomes scan.v2.gif; replace_extension() here would cut it to scan.gif.
        output += kGifExtension;
        // On a clash emplace leaves the earlier entry alone, and entry->second names the input
        // that claimed the output first.
        const auto [entry, added] = inputForOutput.emplace(output, input);
        if (!added) {
            return badInput(output.string(), "both " + entry->second + " and " + input +
                                                 " would be exported to this file");
        }
        jobs.push_back(
            ExportJob{{input}, Assembly::AsImported, output.string(), commandLine.settings});
    }
    return jobs;
}

std::optional<Failure> prepareDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return writeFailure(directory.string(), "cannot create the directory: " + error.message());
    // Covers a path that exists as something other than a directory when the creation itself
    // reported no error.
    if (!std::filesystem::is_directory(directory, error)) {
        return badInput(directory.string(), "is not a directory (--batch writes into one)");
    }
    return std::nullopt;
}

// Runs the jobs on up to `threads` threads at once, each taking the next job
// from a shared counter; a failing job does not stop the others. The jobs
// share one pixel budget: a job whose pixels do not fit beside those of the
// jobs running waits for them.
class BatchRun {
public:
    // The module is held by reference and must outlive the run; the jobs are moved in.
    BatchRun(std::vector<ExportJob> jobs, const FilterModule& module, bool quiet,
             std::uint64_t maxPixels)
        : jobs_(std::move(jobs)), module_(module), bar_(quiet), budget_(maxPixels) {}

    std::size_t run(unsigned threads) {
        std::vector<std::thread> workers;
        // More threads than jobs would find nothing to do: 8 threads for 3 jobs start 3 workers.
        const std::size_t count = std::min<std::size_t>(threads, jobs_.size());
        for (std::size_t i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
        // After the joins no worker touches the bar or the counters, so the result is final.
        for (std::thread& worker : workers) worker.join();
        bar_.clear();
        return failed_.load();
    }

    std::size_t exported() const { return exported_.load(); }

private:
    void work() {
        // The atomic increment gives each index to one worker only. At the end every worker draws
        // one index past the last job, which stops its loop.
        for (std::size_t index = next_++; index < jobs_.size(); index = next_++) {
            // A job drawn after cancellation is dropped and counts as neither failed nor exported.
            if (cancellationRequested()) return;
            std::optional<Failure> failure = exportOne(jobs_[index]);
            // After cancellation runBatch() prints one message for the whole batch, so the single
            // failures stay silent, though they still count as failed.
            if (failure && !cancellationRequested()) {
                bar_.clear();
                report(*failure);
            }
            if (failure) {
                ++failed_;
            } else {
                ++exported_;
            }
            // The value of this very increment is used, as other workers may raise the counter
            // meanwhile. With 3 of 8 done the bar shows 37 percent.
            const std::size_t done = ++finished_;
            bar_.show(static_cast<std::uint32_t>(100 * done / jobs_.size()), "batch",
                      std::to_string(done) + "/" + std::to_string(jobs_.size()) + " files");
        }
    }

    // Turns exceptions into failures, because one leaving a thread's function would terminate the
    // whole process.
    std::optional<Failure> exportOne(const ExportJob& job) {
        // Held until the job's export has ended.
        std::optional<SharedPixelBudget::Reservation> pixels;
        // Fills the outer optional rather than a local, so the reservation outlives this call.
        // Returning false tells the export that it got no pixels.
        const PixelReservation reserve = [this, &pixels](std::uint64_t count) {
            pixels = budget_.reserve(count, &cancellationRequested);
            return pixels.has_value();
        };
        try {
            // std::bad_alloc derives from std::exception, so its handler has to come first.
            return exportFiles(job, module_, nullptr, reserve);
        } catch (const std::bad_alloc&) {
            return writeFailure(job.inputs.front(), "not enough memory");
        } catch (const std::exception& error) {
            return writeFailure(job.inputs.front(), error.what());
        }
    }

    std::vector<ExportJob> jobs_;
    const FilterModule& module_;
    ProgressBar bar_;
    SharedPixelBudget budget_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finished_{0};
    std::atomic<std::size_t> failed_{0};
    std::atomic<std::size_t> exported_{0};
};

}  // namespace

// The steps go from harmless to lasting: a name clash or a module that fails to load ends the
// command before the directory is created.
int runBatch(const CommandLine& commandLine) {
    Outcome<std::vector<ExportJob>> jobs = planJobs(commandLine);
    if (!jobs.ok()) {
        report(jobs.failure());
        return jobs.failure().exitStatus;
    }
    Outcome<FilterModule> module = loadFilterModule(commandLine.modulePath);
    if (!module.ok()) {
        report(module.failure());
        return module.failure().exitStatus;
    }
    if (std::optional<Failure> failure = prepareDirectory(*commandLine.output)) {
        report(*failure);
        return failure->exitStatus;
    }
    // Read before the jobs are moved into the batch.
    const std::size_t total = jobs.value().size();
    BatchRun batch(std::move(jobs.value()), module.value(), commandLine.quiet,
                   commandLine.settings.maxPixels);
    const std::size_t failed = batch.run(commandLine.jobs);
    // Comes before the summary, since the counts of a cancelled batch need not add up to the
    // total.
    if (cancellationRequested()) {
        report(Failure{cancellationExitStatus(),
                       {},
                       "cancelled; " + std::to_string(batch.exported()) + " of " +
                           std::to_string(total) + " files were exported"});
        return cancellationExitStatus();
    }
    if (!commandLine.quiet) {
        std::printf("exported %zu of %zu files to %s, %zu failed\n", total - failed, total,
                    printableText(*commandLine.output).c_str(), failed);
    }
    return failed == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace cli
