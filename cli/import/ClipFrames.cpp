/*
 * Gives a clip's shown frames one after another, either by decoding the clip again or by reading
 * back the frames kept earlier. A pass begins with the first call to next, which sets up reading
 * ahead; the stream itself is opened only when a frame has to be decoded. The plan says which
 * decoded frames are shown and for how long, and rewind drops the pass so that another can begin.
 * Failures travel as exceptions inside a pass, and decodeAll turns them back into an outcome.
 */
#include "ClipFrames.hpp"

extern "C" {
#include <libavutil/frame.h>
}

#include <utility>

#include "FailureThrown.hpp"
#include "FfmpegLibraries.hpp"
#include "InputFile.hpp"
#include "VideoFrameConverter.hpp"
#include "VideoStream.hpp"

namespace cli {

namespace {

// FFmpeg wants the pointer's address so it can null it; here that clears only the local copy. The
// owning pointer skips the deleter when it is null, so the libraries are not needed if no frame
// was allocated.
void freeFrame(AVFrame* frame) {
    ffmpeg().av_frame_free(&frame);
}

Failure changedClip() {
    return badInput({}, "the clip gave other frames when it was read again (did it change?)");
}

}  // namespace

ClipFrames::ClipFrames(ClipOrigin origin, ClipPlan plan, ResizeRequest resize,
                       std::uint64_t maxPixels)
    : origin_(std::move(origin)),
      plan_(std::move(plan)),
      resize_(resize),
      maxPixels_(maxPixels),
      decoded_(nullptr, &freeFrame) {}

ClipFrames::~ClipFrames() = default;

// Resetting decodedCount_ belongs with dropping the stream, because the count is the position in
// that stream. The AVFrame is kept and used again by the next pass.
void ClipFrames::rewind() {
    ahead_.reset();
    stream_.reset();
    converter_.reset();
    decodedCount_ = 0;
    shown_ = 0;
    current_ = animation::InputFrame{};
}

// Delays are read from the plan as each frame is handed out, so a change also reaches a frame
// whose image was already read ahead.
void ClipFrames::setDelay(std::int32_t delay) {
    for (std::int32_t& shown : plan_.delays) shown = delay;
}

Outcome<bool> ClipFrames::openStream() {
    if (!decoded_) decoded_.reset(ffmpeg().av_frame_alloc());
    if (!decoded_) return badInput({}, "not enough memory to decode the video");
    if (origin_.spool) {
        Outcome<std::unique_ptr<VideoStream>> opened = VideoStream::open(*origin_.spool);
        if (!opened.ok()) return opened.failure();
        stream_ = std::move(opened.value());
    } else {
        Outcome<InputFile> input = InputFile::open(origin_.path);
        if (!input.ok()) return input.failure();
        Outcome<std::unique_ptr<VideoStream>> opened =
            VideoStream::open(input.value(), origin_.path, nullptr);
        if (!opened.ok()) return opened.failure();
        stream_ = std::move(opened.value());
    }
    // The plan's indexes count from the first frame decoded after this seek, so it must come
    // before any decoding.
    stream_->seekTo(origin_.start);
    converter_ = std::make_unique<VideoFrameConverter>(resize_, maxPixels_);
    return true;
}

// Reads forward only, carrying on where the last call stopped, so shown frames must be asked for
// in order.
host::MaskedBitmap ClipFrames::decodeNext(std::size_t shownIndex) {
    if (!stream_) {
        Outcome<bool> opened = openStream();
        if (!opened.ok()) throw FailureThrown(opened.failure());
    }
    const std::size_t wanted = plan_.decodedIndex[shownIndex];
    for (;;) {
        Outcome<bool> got = stream_->decode(*decoded_);
        if (!got.ok()) throw FailureThrown(got.failure());
        if (!got.value()) throw FailureThrown(changedClip());
        // Frames before the wanted one are decoded and passed over. With decodedIndex {0, 3}, the
        // first call stops at frame 0 and leaves the count at 1; the second decodes frames 1, 2
        // and 3 and leaves it at 4. Indexes must strictly rise, since one already passed would
        // never match and the loop would run to the end of the stream and throw.
        if (decodedCount_++ == wanted) break;
    }
    Outcome<host::MaskedBitmap> bitmap = converter_->convert(*decoded_);
    if (!bitmap.ok()) throw FailureThrown(bitmap.failure());
    return std::move(bitmap.value());
}

host::MaskedBitmap ClipFrames::readKept(std::size_t shownIndex) const {
    host::AnimationFrame kept = origin_.frames->read(plan_.keptRecord[shownIndex]);
    // An empty bitmap is how a record that could not be read shows itself.
    if (kept.bitmap.bitmap().isEmpty()) {
        throw FailureThrown(
            Failure{kExitFailure, {}, "the temporary copy of the clip's frames cannot be read"});
    }
    return kept.bitmap;
}

// The reference returned is to current_, which the next call or a rewind overwrites, so a caller
// that needs a frame longer must copy it.
const animation::InputFrame& ClipFrames::next() {
    if (shown_ >= plan_.decodedIndex.size()) throw FailureThrown(changedClip());
    if (!ahead_) {
        // The pass's frames from here on, each read while the one before is
        // worked on.
        const std::size_t first = shown_;
        // The reader counts from 0, so the pass's first frame is added to each index. It is
        // captured by value because shown_ moves on while frames are being read.
        ahead_ = std::make_unique<ReadingAhead<host::MaskedBitmap>>(
            frameCount() - first, [this, first](std::size_t index) {
                return origin_.frames ? readKept(first + index) : decodeNext(first + index);
            });
    }
    current_.image = ahead_->take();
    current_.position = {0, 0};
    current_.delay = plan_.delays[shown_];
    current_.disposal = host::kDisposalNotSpecified;
    // The first frame has nothing before it to build on, and frames that stand alone each start
    // afresh.
    current_.startsScene = shown_ == 0 || plan_.standAlone;
    ++shown_;
    return current_;
}

Outcome<std::vector<host::AnimationFrame>> ClipFrames::decodeAll() {
    rewind();
    std::vector<host::AnimationFrame> frames;
    std::uint64_t pixels = 0;
    try {
        for (std::size_t i = 0; i < frameCount(); ++i) {
            const animation::InputFrame& frame = next();
            const host::Size size = frame.image.sizePixels();
            // Widened before multiplying so that large frames cannot overflow. With a budget of
            // 1,000,000 pixels, three 640x480 frames come to 921,600 and fit; the fourth brings
            // 1,228,800 and is refused before it is stored.
            pixels += std::uint64_t(size.width) * std::uint64_t(size.height);
            if (pixels > maxPixels_) {
                return badInput(
                    {}, "the clip's frames exceed the pixel budget of " +
                            std::to_string(maxPixels_) +
                            " pixels (--max-pixels) when they are all held at once (frames "
                            "kept whole or beside other inputs); export a part of it (--start, "
                            "--duration), fewer frames (--fps) or smaller ones (--scale)");
            }
            host::AnimationFrame kept;
            kept.bitmap = frame.image;
            kept.waitTime = frame.delay;
            frames.push_back(std::move(kept));
        }
    } catch (const FailureThrown& thrown) {
        return thrown.failure();
    }
    // Releases the stream and leaves the source at its first frame for a later pass.
    rewind();
    return frames;
}

}  // namespace cli
