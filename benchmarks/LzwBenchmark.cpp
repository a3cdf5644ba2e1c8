// The LZW encoder against giflib and cgif on the same index buffers, in one
// run: megabytes of indices per second for each, then the ratios per corpus.
// With `--corpus FILE...` it measures raw index files instead.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CorpusFiles.hpp"
#include "ImageDataEncoders.hpp"
#include "IndexCorpora.hpp"

namespace lzw::benchmark {

namespace {

using Runs = std::vector<::benchmark::BenchmarkReporter::Run>;

// Both figures start at zero, and ratio() turns a zero divisor into a zero ratio, so an encoder
// without results still prints a row.
struct Measured {
    double megabytesPerSecond = 0;
    double imageDataBytes = 0;
};

// The console output as usual, and the figures of each run kept for the
// ratios; a median aggregate, when repetitions are asked for, wins.
class RatioCollector : public ::benchmark::ConsoleReporter {
public:
    // Called by the library with batches of finished runs, so the map fills up over several calls.
    void ReportRuns(const Runs& runs) override {
        for (const auto& run : runs) {
            // With repetitions the library also reports mean, deviation and other aggregates; of
            // these only the median is kept.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            // function_name is the registered name without the suffixes the library appends for
            // display, so it equals what benchmarkName() builds for the lookup.
            Entry& entry = results[run.run_name.function_name];
            // Once a median is stored, a single repetition may not replace it. Without a median
            // the last repetition stays.
            if (run.run_type == Run::RT_Iteration && entry.fromMedian) continue;
            entry.fromMedian = median;
            // The counter names must match the ones encodeCorpus() sets, since at() throws on a
            // missing key.
            entry.figures = {run.counters.at("MB/s").value, run.counters.at("bytes").value};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Zero when the run was filtered out.
    Measured figures(const std::string& name) const {
        const auto found = results.find(name);
        return found == results.end() ? Measured{} : found->second.figures;
    }

private:
    struct Entry {
        bool fromMedian = false;
        Measured figures;
    };
    std::map<std::string, Entry> results;
};

// Used both to register a benchmark and to look its figures up, so the two cannot drift apart.
std::string benchmarkName(const IndexBuffer& corpus, Encoder encoder) {
    return "lzw/" + corpus.name + "/" + encoderName(encoder);
}

// The corpus comes as a pointer that is kept from registration until the run, so the frame must
// not move or die in between.
void encodeCorpus(::benchmark::State& state, const IndexBuffer* corpus, Encoder encoder) {
    // Declared outside the loop because the last iteration's output is measured after it.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!encodeFrame(encoder, *corpus, out)) {
            state.SkipWithError("encoder failed");
            return;
        }
        ::benchmark::DoNotOptimize(out.data());
    }
    const auto indices = static_cast<double>(corpus->indices.size());
    // The library multiplies this by the iterations and divides by the elapsed time. A 4096 x 2048
    // corpus counts 8.39 MB per iteration, so 10 iterations in 0.1 s show as about 839 MB/s.
    state.counters["MB/s"] =
        ::benchmark::Counter(indices / 1e6, ::benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(imageDataSize(encoder, out));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * indices));
}

double ratio(double ours, double theirs) {
    return theirs > 0 ? ours / theirs : 0;
}

// A speed ratio above 1 means ours is faster; a size ratio below 1 means our image data is
// smaller.
void printRatios(const std::vector<IndexBuffer>& corpora, const RatioCollector& collector) {
    std::printf("\nLZW image data, 8 bits per pixel, MB of indices per second\n");
    std::printf("%-12s %9s %10s %10s %10s %13s %11s %15s\n", "corpus", "frame", "ours", "giflib",
                "cgif", "ours/giflib", "ours/cgif", "size vs giflib");
    for (const IndexBuffer& corpus : corpora) {
        const Measured ours = collector.figures(benchmarkName(corpus, Encoder::Ours));
        const Measured giflib = collector.figures(benchmarkName(corpus, Encoder::Giflib));
        const Measured cgif = collector.figures(benchmarkName(corpus, Encoder::Cgif));
        const std::string frame =
            std::to_string(corpus.width) + "x" + std::to_string(corpus.height);
        std::printf("%-12s %9s %10.1f %10.1f %10.1f %12.2fx %10.2fx %14.3fx\n", corpus.name.c_str(),
                    frame.c_str(), ours.megabytesPerSecond, giflib.megabytesPerSecond,
                    cgif.megabytesPerSecond,
                    ratio(ours.megabytesPerSecond, giflib.megabytesPerSecond),
                    ratio(ours.megabytesPerSecond, cgif.megabytesPerSecond),
                    ratio(ours.imageDataBytes, giflib.imageDataBytes));
    }
}

}  // namespace

}  // namespace lzw::benchmark

int main(int argc, char** argv) {
    using namespace lzw::benchmark;
    // Looked for before the library sees the arguments. Everything after --corpus is taken as a
    // file name, and no registered benchmark runs.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0) {
            return runCorpusFiles(std::vector<std::string>(argv + i + 1, argv + argc));
        }
    }
    std::vector<IndexBuffer> corpora = generatedCorpora();
    const std::vector<IndexBuffer> small = smallFrames(corpora);
    // The vector has to be complete before the loop below, which hands out pointers to its
    // elements; growing it later could reallocate and leave them dangling.
    corpora.insert(corpora.end(), small.begin(), small.end());
    for (const IndexBuffer& corpus : corpora) {
        for (const Encoder encoder : kEncoders) {
            ::benchmark::RegisterBenchmark(benchmarkName(corpus, encoder).c_str(), encodeCorpus,
                                           &corpus, encoder)
                ->Unit(::benchmark::kMillisecond);
        }
    }
    ::benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows from argv, so whatever is left is a mistake.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioCollector collector;
    ::benchmark::RunSpecifiedBenchmarks(&collector);
    printRatios(corpora, collector);
    ::benchmark::Shutdown();
    return 0;
}
