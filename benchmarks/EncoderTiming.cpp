#include "EncoderTiming.hpp"

#include <algorithm>
#include <chrono>

namespace lzw::benchmark {

namespace {
constexpr int kMinRuns = 5;
constexpr int kMaxRuns = 50;
constexpr double kTargetSeconds = 1.0;
}  // namespace

EncoderTiming timeEncoder(Encoder encoder, const IndexBuffer& buffer) {
    using Clock = std::chrono::steady_clock;
    EncoderTiming timing;
    std::vector<std::uint8_t> out;
    timing.ok = encodeFrame(encoder, buffer, out);  // warm-up, and the output size
    if (!timing.ok) return timing;
    timing.imageDataBytes = imageDataSize(encoder, out);
    std::vector<double> seconds;
    double total = 0;
    while (static_cast<int>(seconds.size()) < kMaxRuns &&
           (static_cast<int>(seconds.size()) < kMinRuns || total < kTargetSeconds)) {
        const Clock::time_point start = Clock::now();
        encodeFrame(encoder, buffer, out);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        total += seconds.back();
    }
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    timing.megabytesPerSecond = buffer.indices.size() / 1e6 / seconds[seconds.size() / 2];
    return timing;
}

}  // namespace lzw::benchmark
