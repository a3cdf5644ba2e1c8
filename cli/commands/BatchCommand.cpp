/*
 * Exports the inputs of a batch into one directory as GIF files, on several threads. The stages
 * have a fixed order: plan the output names, refuse a batch that would write over an input, create
 * the directory, run the jobs, then report the totals. Planning and the overwrite check come first
 * so that a refused batch does not even leave a new directory behind. The workers share the job
 * list, an atomic index and the result counters, which decide the exit status once the threads are
 * joined.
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

// The jobs of a batch, and the inputs left out because another input already
// goes to the same file.
struct BatchPlan {
    std::vector<ExportJob> jobs;
    std::vector<Failure> clashes;
};

// One path for both spellings of a file ("./a.gif" and "a.gif", or through
// a symbolic link), so that a clash or an overwrite cannot hide behind them.
std::filesystem::path comparablePath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    // When the path cannot be resolved, only its text is tidied: "." and ".." are folded, but
    // links are not followed.
    return error ? path.lexically_normal() : canonical;
}

bool sameFile(const std::filesystem::path& output, const std::filesystem::path& input) {
    std::error_code error;
    // Asking the file system also recognises hard links, which have different paths. The call
    // fails when a file does not exist yet, and the paths are compared instead.
    if (std::filesystem::equivalent(output, input, error)) return true;
    return comparablePath(output) == comparablePath(input);
}

// The first input to claim an output keeps it. With "a/x.png" and "b/x.png" both stems lead to
// "x.gif", so the second becomes a clash that names the first. The output directory must be set,
// as it is dereferenced unchecked.
BatchPlan planJobs(const CommandLine& commandLine) {
    const std::filesystem::path directory = *commandLine.output;
    std::map<std::filesystem::path, std::string> inputForOutput;
    BatchPlan plan;
    for (const std::string& input : commandLine.operands) {
        std::filesystem::path output = directory / std::filesystem::path(input).stem();
        // Appended rather than replaced, because the stem may contain dots: "scan.v2.png" becomes
        // "scan.v2.gif", where replacing the extension would give "scan.gif".
        output += kGifExtension;
        const auto [entry, added] = inputForOutput.emplace(comparablePath(output), input);
        if (!added) {
            plan.clashes.push_back(badInput(
                input, "not exported: " + entry->second + " is exported to " + output.string() +
                           " already; export this one on its own with -o, or rename it"));
            continue;
        }
        plan.jobs.push_back(ExportJob{{input},
                                      Assembly::AsImported,
                                      output.string(),
                                      commandLine.settings,
                                      writeProtectedFor(commandLine)});
    }
    return plan;
}

// A batch never overwrites one of its own inputs: it is refused whole, before
// anything is written.
std::optional<Failure> findSelfOverwrite(const CommandLine& commandLine, const BatchPlan& plan) {
    for (const ExportJob& job : plan.jobs) {
        // Compares with all operands, not just the job's own input, so one job cannot write over
        // what another reads, nor over an input left out as a clash.
        for (const std::string& input : commandLine.operands) {
            if (sameFile(job.output, input)) {
                return badInput(job.output, "the batch would overwrite its own input " + input +
                                                "; nothing was exported (choose another -o "
                                                "directory)");
            }
        }
    }
    return std::nullopt;
}

// Like a single export: 1 when anything could not be written, 2 when every
// failure was a bad input.
int batchExitStatus(std::size_t failed, bool writeFailed) {
    if (writeFailed) return kExitFailure;
    return failed == 0 ? kExitSuccess : kExitBadInput;
}

std::optional<Failure> prepareDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return writeFailure(directory.string(), "cannot create the directory: " + error.message());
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
    BatchRun(std::vector<ExportJob> jobs, const FilterModule& module, bool quiet,
             std::uint64_t maxPixels)
        : jobs_(std::move(jobs)), module_(module), bar_(quiet), budget_(maxPixels) {}

    std::size_t run(unsigned threads) {
        std::vector<std::thread> workers;
        // Never more threads than jobs; with no jobs left after the clashes, no thread starts and
        // the result is 0.
        const std::size_t count = std::min<std::size_t>(threads, jobs_.size());
        for (std::size_t i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
        // The workers use this object's members, so they must have ended before the counters are
        // read or the object goes away.
        for (std::thread& worker : workers) worker.join();
        bar_.clear();
        return failed_.load();
    }

    std::size_t exported() const { return exported_.load(); }
    bool writeFailed() const { return writeFailed_.load(); }

private:
    void work() {
        // The atomic increment hands each index to one thread only. A thread that finds no job
        // left still advances the counter, so it can end above the number of jobs.
        for (std::size_t index = next_++; index < jobs_.size(); index = next_++) {
            if (cancellationRequested()) return;
            std::optional<Failure> failure = exportOne(jobs_[index]);
            // A failure that arrives after cancellation is counted but not printed, since runBatch
            // reports the cancellation once for the whole batch.
            if (failure && !cancellationRequested()) {
                bar_.clear();
                report(*failure);
            }
            if (failure) {
                ++failed_;
                if (failure->exitStatus != kExitBadInput) writeFailed_ = true;
            } else {
                ++exported_;
            }
            // Each thread uses the value from its own increment, so no two show the same count.
            // The percentage rounds down: 3 of 8 jobs give 37.
            const std::size_t done = ++finished_;
            bar_.show(static_cast<std::uint32_t>(100 * done / jobs_.size()), "batch",
                      std::to_string(done) + "/" + std::to_string(jobs_.size()) + " files");
        }
    }

    std::optional<Failure> exportOne(const ExportJob& job) {
        // Held until the job's export has ended.
        std::optional<SharedPixelBudget::Reservation> pixels;
        // Handed to the export, which calls it with its pixel count. The reservation is stored
        // outside the lambda so that it outlives the call; an empty one is passed on as false.
        const PixelReservation reserve = [this, &pixels](std::uint64_t count) {
            pixels = budget_.reserve(count, &cancellationRequested);
            return pixels.has_value();
        };
        // An exception that left a thread's function would terminate the whole process, so it is
        // turned into a failure of this job alone.
        try {
            return exportFiles(job, module_, nullptr, nullptr, reserve);
        } catch (const std::bad_alloc&) {
            return writeFailure(job.inputs.front(), "not enough memory");
        } catch (const std::exception& error) {
            return writeFailure(job.inputs.front(), error.what());
        }
    }

    std::vector<ExportJob> jobs_;
    // Only referenced, so the module must outlive the run; all workers use the same one.
    const FilterModule& module_;
    ProgressBar bar_;
    SharedPixelBudget budget_;
    std::atomic<std::size_t> next_{0};
    // Counts jobs that ended either way, for the progress display; failed_ and exported_ split the
    // same jobs by result.
    std::atomic<std::size_t> finished_{0};
    std::atomic<std::size_t> failed_{0};
    std::atomic<std::size_t> exported_{0};
    std::atomic<bool> writeFailed_{false};
};

}  // namespace

int runBatch(const CommandContext& context) {
    const CommandLine& commandLine = context.commandLine;
    BatchPlan plan = planJobs(commandLine);
    if (std::optional<Failure> failure = findSelfOverwrite(commandLine, plan)) {
        report(*failure);
        return failure->exitStatus;
    }
    if (std::optional<Failure> failure = prepareDirectory(*commandLine.output)) {
        report(*failure);
        return failure->exitStatus;
    }
    for (const Failure& clash : plan.clashes) report(clash);
    const std::size_t total = commandLine.operands.size();
    BatchRun batch(std::move(plan.jobs), *context.module, commandLine.quiet,
                   commandLine.settings.maxPixels);
    // Clashes never became jobs but count as failures: of 5 inputs with 1 clash and 1 failed job,
    // 2 failed and 3 were exported.
    const std::size_t failed = batch.run(commandLine.jobs) + plan.clashes.size();
    // Must come before the summary below: jobs that never started are in neither counter, so total
    // minus failed would count them as exported. This message uses the exported counter instead.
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
    return batchExitStatus(failed, batch.writeFailed());
}

}  // namespace cli
