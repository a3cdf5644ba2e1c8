#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FrameSource.hpp"
#include "FrameSpool.hpp"
#include "HostAnimation.hpp"
#include "Outcome.hpp"
#include "ReadingAhead.hpp"
#include "ResizeRequest.hpp"
#include "SpoolFile.hpp"

struct AVFrame;

namespace cli {

class VideoFrameConverter;
class VideoStream;

// What a first reading of a clip found: which of the frames decoded from
// where it is read (its start, or the key frame before --start) are shown,
// and for how long each.
struct ClipPlan {
    // For each frame shown, its place among the frames decoded.
    std::vector<std::size_t> decodedIndex;
    // For each frame shown, its record in the origin's frames, when the
    // first reading kept them.
    std::vector<std::size_t> keptRecord;
    std::vector<std::int32_t> delays;  // hundredths of a second
    // Every frame stands alone (it carries alpha) rather than drawing over
    // the one before.
    bool standAlone = false;
    // The stream's codec loses detail (H.264, VP9, MPEG-4...; not y4m's raw
    // frames, FFV1 or PNG): its frames carry the codec's error already.
    bool lossyCodec = false;
    host::Size screen;
};

// Where a clip is read again from: the file by name, the spool that kept a
// pipe's bytes, or the frames themselves as the first reading converted and
// resampled them.
struct ClipOrigin {
    std::string path;
    std::shared_ptr<const SpoolFile> spool;
    std::shared_ptr<const FrameSpool> frames;
    // Seconds from the stream's start, sought to where the input can seek.
    double start = 0.0;
};

// A clip's frames decoded again, converted and resampled, each time they
// are gone over (or read back as the first reading kept them), so that only
// a frame or two are held at once however long the clip. A reading that does not give the frames
// the plan expects (the file changed, a frame cannot be decoded) or is cancelled throws
// FailureThrown.
class ClipFrames final : public animation::FrameSource {
public:
    ClipFrames(ClipOrigin origin, ClipPlan plan, ResizeRequest resize, std::uint64_t maxPixels);
    ~ClipFrames() override;

    std::size_t frameCount() const override { return plan_.decodedIndex.size(); }
    const animation::InputFrame& next() override;
    void rewind() override;

    host::Size screen() const { return plan_.screen; }
    bool standAlone() const { return plan_.standAlone; }
    bool lossyCodec() const { return plan_.lossyCodec; }
    // Every frame shows this long (--delay).
    void setDelay(std::int32_t delay);

    // Every frame decoded into memory, within the pixel budget for all of
    // them together.
    Outcome<std::vector<host::AnimationFrame>> decodeAll();

private:
    Outcome<bool> openStream();
    // The bitmap of shown frame `shownIndex`, the next one the stream gives
    // or the one the first reading kept.
    host::MaskedBitmap decodeNext(std::size_t shownIndex);
    host::MaskedBitmap readKept(std::size_t shownIndex) const;

    ClipOrigin origin_;
    ClipPlan plan_;
    ResizeRequest resize_;
    std::uint64_t maxPixels_;
    std::unique_ptr<VideoStream> stream_;
    std::unique_ptr<VideoFrameConverter> converter_;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> decoded_;
    std::size_t decodedCount_ = 0;
    std::size_t shown_ = 0;
    animation::InputFrame current_;
    // The frames of this pass read one ahead; it alone uses the stream and
    // the converter while it lives, and goes first.
    std::unique_ptr<ReadingAhead<host::MaskedBitmap>> ahead_;
};

}  // namespace cli
