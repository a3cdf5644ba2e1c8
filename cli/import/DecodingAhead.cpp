/*
 * Spreads the decoding of several inputs over worker threads while one thread takes the results in
 * order. Workers and taker claim inputs through the shared counter next_, so each input is decoded
 * once, by whoever claims it first. A worker leaves its result in the input's own slot and
 * signals; the mutex guards the counter, the stop flag and the slots, but is not held while
 * decoding.
 */
#include "DecodingAhead.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Cancellation.hpp"
#include "PictureImporter.hpp"

namespace cli {

namespace {

// Decoding is mostly inflating and filtering rows: a few workers keep up
// with the optimiser, and each holds a whole input while it decodes.
constexpr std::size_t kMaxDecodingWorkers = 8;
// Compared as text, so this name is refused even where a file is called that.
constexpr const char* kStandardInput = "-";

// hardware_concurrency may return 0 when the number is unknown, hence the floor of one. On 16
// cores, 3 inputs get 3 workers and 20 inputs get 8.
std::size_t workerCountFor(std::size_t inputCount) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({inputCount, cores, kMaxDecodingWorkers});
}

}  // namespace

// A path that is missing or cannot be examined counts as not regular and makes the answer false,
// without throwing.
bool decodableAhead(const std::vector<std::string>& inputs) {
    if (inputs.size() < 2) return false;
    return std::all_of(inputs.begin(), inputs.end(), [](const std::string& input) {
        std::error_code error;
        return input != kStandardInput && std::filesystem::is_regular_file(input, error);
    });
}

// The inputs and the reservation are held by reference and must outlive this object; the clip
// request is copied. A framesDecoded array needs one element for each input.
DecodingAhead::DecodingAhead(const std::vector<std::string>& inputs, std::uint64_t maxPixels,
                             const PixelReservation& reservation, const ClipRequest& clip,
                             FramesDecoded* framesDecoded)
    : inputs_(inputs),
      maxPixels_(maxPixels),
      reservation_(reservation),
      clip_(clip),
      framesDecoded_(framesDecoded),
      pictures_(inputs.size()) {
    const std::size_t workerCount = workerCountFor(inputs.size());
    workers_.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The inputs no worker takes are decoded when they are taken.
            break;
        }
    }
}

// The lock is let go before joining, because a worker finishing its input needs it to store the
// result.
DecodingAhead::~DecodingAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (std::thread& worker : workers_) worker.join();
}

Outcome<Picture> DecodingAhead::take(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With inputs taken in order, the counter is either at this index, so nobody has claimed it,
    // or past it, so a worker has. If workers hold inputs 0 and 1, take(0) waits for its slot,
    // while take(2) finds the counter at 2 and decodes here.
    if (next_ == index) {
        ++next_;
        lock.unlock();
        return decode(index);
    }
    decoded_.wait(lock, [&] { return pictures_[index].has_value(); });
    Outcome<Picture> picture = std::move(*pictures_[index]);
    // Empties the slot so that the moved-from picture does not linger. A second take of the same
    // index would wait without end.
    pictures_[index].reset();
    return picture;
}

void DecodingAhead::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_ && next_ < inputs_.size() && !cancellationRequested()) {
        const std::size_t index = next_++;
        lock.unlock();
        Outcome<Picture> picture = decode(index);
        lock.lock();
        // A failed decode is stored like a picture, so the taker wakes and receives the failure.
        pictures_[index].emplace(std::move(picture));
        decoded_.notify_all();
    }
}

Outcome<Picture> DecodingAhead::decode(std::size_t index) const {
    return importPictureFile(inputs_[index], maxPixels_, reservation_, clip_,
                             framesDecoded_ != nullptr ? &framesDecoded_[index] : nullptr);
}

}  // namespace cli
