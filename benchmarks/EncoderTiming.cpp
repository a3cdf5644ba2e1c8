#include "EncoderTiming.hpp"

#include <algorithm>
#include <chrono>

namespace lzw::benchmark {

namespace {
constexpr int kMinRounds = 5;
constexpr int kMaxRounds = 2000;
// Timed seconds; as many again go to the untimed runs.
constexpr double kTargetSeconds = 0.5;

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}
}  // namespace

std::map<Encoder, EncoderTiming> timeEncoders(const IndexBuffer& buffer) {
    using Clock = std::chrono::steady_clock;
    std::map<Encoder, EncoderTiming> timings;
    std::map<Encoder, std::vector<double>> seconds;
    std::vector<std::uint8_t> out;
    for (const Encoder encoder : kEncoders) {
        EncoderTiming& timing = timings[encoder];
        timing.ok = encodeFrame(encoder, buffer, out);  // warm-up, and the output size
        if (timing.ok) timing.imageDataBytes = imageDataSize(encoder, out);
    }
    double total = 0;
    for (int round = 0; round < kMaxRounds && (round < kMinRounds || total < kTargetSeconds);
         ++round) {
        for (const Encoder encoder : kEncoders) {
            if (!timings[encoder].ok) continue;
            // Each timed run follows an untimed one of the same encoder, as
            // in an export of many frames: timed right after another
            // encoder, a run finds that one's freed tables in the caches,
            // and which one precedes which moved the ratios by a third.
            encodeFrame(encoder, buffer, out);
            const Clock::time_point start = Clock::now();
            encodeFrame(encoder, buffer, out);
            seconds[encoder].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            total += seconds[encoder].back();
        }
    }
    for (auto& [encoder, runs] : seconds) {
        timings[encoder].megabytesPerSecond = buffer.indices.size() / 1e6 / median(runs);
    }
    return timings;
}

}  // namespace lzw::benchmark
