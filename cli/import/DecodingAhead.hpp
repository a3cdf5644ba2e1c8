#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FramesDecoded.hpp"
#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"
#include "VideoImporter.hpp"

namespace cli {

// Whether the inputs can be decoded side by side: more than one, and every
// one a regular file, whose bytes do not depend on when they are read (a
// pipe or standard input named twice would).
bool decodableAhead(const std::vector<std::string>& inputs);

// Decodes the inputs on worker threads, in order, ahead of the thread that
// takes them one after another. An input no worker has started yet when it
// is asked for is decoded by the asking thread, so taking never waits on a
// worker that could not be started. Workers start no new input once
// cancellation is asked for or the decoding is destroyed, which waits for
// the inputs being decoded. The reservation is asked from the workers. The
// frames of input i are counted in framesDecoded[i], when given.
class DecodingAhead {
public:
    DecodingAhead(const std::vector<std::string>& inputs, std::uint64_t maxPixels,
                  const PixelReservation& reservation, const ClipRequest& clip = {},
                  FramesDecoded* framesDecoded = nullptr);
    DecodingAhead(const DecodingAhead&) = delete;
    DecodingAhead& operator=(const DecodingAhead&) = delete;
    ~DecodingAhead();

    // The picture of input `index`; inputs are taken in order, each once.
    Outcome<Picture> take(std::size_t index);

private:
    void work();
    Outcome<Picture> decode(std::size_t index) const;

    const std::vector<std::string>& inputs_;
    const std::uint64_t maxPixels_;
    const PixelReservation& reservation_;
    const ClipRequest clip_;
    FramesDecoded* const framesDecoded_;
    std::mutex mutex_;
    std::condition_variable decoded_;
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::vector<std::optional<Outcome<Picture>>> pictures_;
    std::vector<std::thread> workers_;
};

}  // namespace cli
