#include "VideoImporter.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ClipFrames.hpp"
#include "FfmpegLibraries.hpp"
#include "VideoFrameConverter.hpp"
#include "VideoStream.hpp"
#include "VideoTimeline.hpp"

namespace cli {

namespace {

// FFmpeg's own verdict of "this is the format" rather than a guess from a
// few bytes that any file might hold.
constexpr int kConfidentProbeScore = AVPROBE_SCORE_MAX / 4;
// Delays below 2 hundredths play at 10 in browsers: 50 frames a second is
// the fastest a GIF plays as written.
constexpr std::uint64_t kFastestPlayedRate = 50;
// A frame without a known length or rate is shown this long, in seconds.
constexpr double kUnknownFrameLength = 0.1;

struct FrameFreer {
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};

double seconds(std::int64_t ticks, AVRational timeBase) {
    return static_cast<double>(ticks) * av_q2d(timeBase);
}

std::string rateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

// The rate to resample to: the one asked for or, past what GIF plays, 50.
std::optional<animation::FrameRate> playedRate(const VideoRequest& request, AVRational streamRate,
                                               Picture& picture) {
    const animation::FrameRate fastest{kFastestPlayedRate, 1};
    const auto note = [&](double rate) {
        picture.notes.push_back(rateText(rate) +
                                " frames a second is faster than GIF plays (browsers slow delays "
                                "under 2 hundredths to 10): using 50");
    };
    if (request.clip.frameRate) {
        const animation::FrameRate& asked = *request.clip.frameRate;
        if (asked.numerator <= kFastestPlayedRate * asked.denominator) return asked;
        note(static_cast<double>(asked.numerator) / static_cast<double>(asked.denominator));
        return fastest;
    }
    if (streamRate.num > 0 && streamRate.den > 0 && av_q2d(streamRate) > kFastestPlayedRate) {
        note(av_q2d(streamRate));
        return fastest;
    }
    return std::nullopt;
}

std::string timeText(double time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", time);
    return text;
}

// Reads one stream's frames through the timeline once, to learn which
// frames are shown, for how long and at what size. Frames resampled to no
// more pixels than they decode to are kept, converted and resampled, in a
// temporary file, since resampling costs more than reading them back; other
// frames are converted only where their size or alpha must be known, and
// decoded again when they are wanted.
class ClipScan {
public:
    ClipScan(VideoStream& video, const VideoRequest& request, Picture& picture)
        : video_(video),
          format_(video.format()),
          stream_(video.stream()),
          request_(request),
          start_(request.clip.part.start.value_or(0.0)),
          rate_(playedRate(request, streamRate(), picture)),
          timeline_(start_, clipEnd(request.clip.part), rate_),
          converter_(request.clip.resize, request.maxPixels) {
        if (request.framesDecoded != nullptr) request.framesDecoded->expected = expectedFrames();
    }

    Outcome<ClipPlan> read() {
        const std::unique_ptr<AVFrame, FrameFreer> frame(ffmpeg().av_frame_alloc());
        if (!frame) return badInput({}, "not enough memory to decode the video");
        video_.seekTo(start_);
        while (!finished_) {
            Outcome<bool> decoded = video_.decode(*frame);
            if (!decoded.ok()) return decoded.failure();
            if (!decoded.value()) break;
            if (auto failure = place(*frame)) return *failure;
            ++decodedCount_;
        }
        if (auto failure = finish()) return *failure;
        return std::move(plan_);
    }

    double start() const { return start_; }
    // The frames as converted, when they were kept.
    std::shared_ptr<FrameSpool> keptFrames() const { return kept_; }

private:
    static std::optional<double> clipEnd(const ClipSelection& clip) {
        if (clip.end) return clip.end;
        if (clip.duration) return clip.start.value_or(0.0) + *clip.duration;
        return std::nullopt;
    }

    AVRational streamRate() const {
        return ffmpeg().av_guess_frame_rate(&format_, &stream_, nullptr);
    }

    // The frames the clip should give: the stream's own count when every
    // frame is kept, else the seconds taken of it times the rate they are
    // kept at. 0 when the container tells neither its length nor a rate (a
    // pipe, often).
    std::size_t expectedFrames() const {
        const ClipSelection& part = request_.clip.part;
        if (!rate_ && !part.selectsPart() && stream_.nb_frames > 0) {
            return static_cast<std::size_t>(stream_.nb_frames);
        }
        const AVRational stream = streamRate();
        double rate = stream.num > 0 && stream.den > 0 ? av_q2d(stream) : 0.0;
        if (rate_) {
            rate = static_cast<double>(rate_->numerator) / static_cast<double>(rate_->denominator);
        }
        double length = 0.0;
        if (stream_.duration != AV_NOPTS_VALUE && stream_.duration > 0) {
            length = seconds(stream_.duration, stream_.time_base);
        } else if (format_.duration > 0) {
            length = static_cast<double>(format_.duration) / AV_TIME_BASE;
        }
        if (const std::optional<double> end = clipEnd(part)) length = std::min(length, *end);
        const double taken = length - start_;
        if (rate <= 0 || taken <= 0) return 0;
        return static_cast<std::size_t>(std::ceil(taken * rate));
    }

    std::int64_t origin() const {
        return stream_.start_time != AV_NOPTS_VALUE ? stream_.start_time : 0;
    }

    double frameLength(const AVFrame& frame) const {
        if (frame.pkt_duration > 0) return seconds(frame.pkt_duration, stream_.time_base);
        const AVRational rate = streamRate();
        if (rate.num > 0 && rate.den > 0) return 1.0 / av_q2d(rate);
        return kUnknownFrameLength;
    }

    double frameTime(const AVFrame& frame) {
        std::int64_t stamp = frame.best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) {
            return lastTime_ ? *lastTime_ + lastLength_ : 0.0;
        }
        return seconds(stamp - origin(), stream_.time_base);
    }

    static std::uint64_t pixelsOf(host::Size size) {
        return std::uint64_t(std::max(0, size.width)) * std::uint64_t(std::max(0, size.height));
    }

    // The size the frame is exported at and whether it hides any pixel,
    // and the frame itself when frames are kept: only those of another size
    // than the last, or with alpha, are converted otherwise. The first frame
    // shown decides whether frames are kept.
    std::optional<Failure> convertShown(const AVFrame& frame) {
        const host::Size decoded{frame.width, frame.height};
        const bool known = !hasAlpha(frame.format) && lastDecodedSize_ &&
                           lastDecodedSize_->width == decoded.width &&
                           lastDecodedSize_->height == decoded.height;
        if (known && !kept_) return std::nullopt;
        Outcome<host::MaskedBitmap> bitmap = converter_.convert(frame);
        if (!bitmap.ok()) return bitmap.failure();
        const host::Size size = bitmap.value().sizePixels();
        if (!lastDecodedSize_ && request_.clip.resize.isRequested() &&
            pixelsOf(size) <= pixelsOf(decoded)) {
            Outcome<FrameSpool> spool = FrameSpool::create();
            if (!spool.ok()) return spool.failure();
            kept_ = std::make_shared<FrameSpool>(std::move(spool.value()));
        }
        lastDecodedSize_ = decoded;
        if (!bitmap.value().mask().isEmpty()) plan_.standAlone = true;
        host::Size& screen = plan_.screen;
        screen.width = std::max(screen.width, size.width);
        screen.height = std::max(screen.height, size.height);
        if (!kept_) return std::nullopt;
        host::AnimationFrame keptFrame;
        keptFrame.bitmap = std::move(bitmap.value());
        return kept_->add(keptFrame);
    }

    std::optional<Failure> place(const AVFrame& frame) {
        const double time = frameTime(frame);
        const VideoTimeline::Step step = timeline_.place(time);
        if (step.placement == VideoTimeline::Placement::Before) return std::nullopt;
        if (step.placement == VideoTimeline::Placement::After) {
            finished_ = true;
            return std::nullopt;
        }
        lastTime_ = time;
        lastLength_ = frameLength(frame);
        if (auto failure = convertShown(frame)) return failure;
        std::vector<std::size_t>& shown = plan_.decodedIndex;
        if (step.placement == VideoTimeline::Placement::Replaces && !shown.empty()) {
            shown.back() = decodedCount_;
            if (kept_) plan_.keptRecord.back() = kept_->size() - 1;
            return std::nullopt;
        }
        if (step.previousDelay && !shown.empty()) plan_.delays.back() = *step.previousDelay;
        if (shown.size() == host::kMaxAnimationFrames) {
            return badInput({},
                            "too long for GIF: more than 65535 frames; export a part of "
                            "the clip (--start, --duration) or fewer frames (--fps)");
        }
        shown.push_back(decodedCount_);
        if (kept_) plan_.keptRecord.push_back(kept_->size() - 1);
        plan_.delays.push_back(0);
        if (request_.framesDecoded != nullptr) request_.framesDecoded->decoded = shown.size();
        return std::nullopt;
    }

    std::optional<Failure> finish() {
        if (plan_.decodedIndex.empty()) {
            if (request_.clip.part.start) {
                return badInput({}, "the clip has no frame from " + timeText(start_) + " on");
            }
            return badInput({}, "the video has no frames");
        }
        const VideoTimeline::Ending ending = timeline_.finish(*lastTime_ + lastLength_);
        if (ending.dropsLast) {
            plan_.decodedIndex.pop_back();
            if (kept_) plan_.keptRecord.pop_back();
            plan_.delays.pop_back();
        }
        plan_.delays.back() = ending.delay;
        return std::nullopt;
    }

    VideoStream& video_;
    AVFormatContext& format_;
    AVStream& stream_;
    const VideoRequest& request_;
    double start_;
    std::optional<animation::FrameRate> rate_;
    VideoTimeline timeline_;
    VideoFrameConverter converter_;
    ClipPlan plan_;
    std::shared_ptr<FrameSpool> kept_;
    std::optional<host::Size> lastDecodedSize_;
    std::optional<double> lastTime_;
    double lastLength_ = 0.0;
    std::size_t decodedCount_ = 0;
    bool finished_ = false;
};

// The pixels the clip is likely to take, for the reservation: its frame
// size times its frame count where the container tells, else the budget.
std::uint64_t expectedPixels(const AVFormatContext& format, const AVStream& stream,
                             const VideoRequest& request) {
    const std::uint64_t framePixels = std::uint64_t(std::max(0, stream.codecpar->width)) *
                                      std::uint64_t(std::max(0, stream.codecpar->height));
    std::uint64_t frames = 0;
    if (stream.nb_frames > 0) {
        frames = static_cast<std::uint64_t>(stream.nb_frames);
    } else if (format.duration > 0 && stream.avg_frame_rate.num > 0 &&
               stream.avg_frame_rate.den > 0) {
        frames = static_cast<std::uint64_t>(std::ceil(
            static_cast<double>(format.duration) / AV_TIME_BASE * av_q2d(stream.avg_frame_rate)));
    }
    if (frames == 0 || framePixels == 0) return request.maxPixels;
    if (frames > request.maxPixels / framePixels) return request.maxPixels;
    return frames * framePixels;
}

std::optional<Failure> checkSelection(const ClipSelection& clip) {
    if (clip.end && clip.start && *clip.end <= *clip.start) {
        return badInput(
            {}, "--to " + timeText(*clip.end) + " is not after --start " + timeText(*clip.start));
    }
    if (clip.duration && *clip.duration <= 0) return badInput({}, "--duration must be above 0");
    if (clip.end && *clip.end <= 0) return badInput({}, "--to must be above 0");
    return std::nullopt;
}

}  // namespace

bool isVideoFormat(const std::vector<std::uint8_t>& firstBytes) {
    if (loadFfmpeg() == nullptr) return false;
    std::vector<std::uint8_t> padded(
        firstBytes.begin(), firstBytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                     firstBytes.size(), kVideoProbeBytes)));
    const int size = static_cast<int>(padded.size());
    padded.resize(padded.size() + AVPROBE_PADDING_SIZE, 0);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = padded.data();
    probe.buf_size = size;
    probe.mime_type = "";
    int score = 0;
    return ffmpeg().av_probe_input_format3(&probe, 1, &score) != nullptr &&
           score > kConfidentProbeScore;
}

std::string videoInputUnavailable() {
    return loadFfmpeg() == nullptr ? ffmpegLoadFailure() : std::string();
}

Outcome<Picture> importVideo(InputFile& input, const std::string& path,
                             const VideoRequest& request) {
    if (loadFfmpeg() == nullptr) return badInput({}, ffmpegLoadFailure());
    if (auto failure = checkSelection(request.clip.part)) return *failure;
    // A pipe cannot be read twice: its bytes are kept in a file that has
    // no name, read again from there.
    std::shared_ptr<SpoolFile> spool;
    if (!input.isRegularFile()) {
        Outcome<SpoolFile> created = SpoolFile::create();
        if (!created.ok()) return created.failure();
        spool = std::make_shared<SpoolFile>(std::move(created.value()));
    }
    Outcome<std::unique_ptr<VideoStream>> opened = VideoStream::open(input, path, spool.get());
    if (!opened.ok()) return opened.failure();
    VideoStream& video = *opened.value();
    const AVStream& stream = video.stream();
    if (auto refused = pixelBudgetExceeded(std::uint64_t(std::max(0, stream.codecpar->width)),
                                           std::uint64_t(std::max(0, stream.codecpar->height)),
                                           request.maxPixels)) {
        return badInput({}, *refused);
    }
    if (auto failure =
            reservePixels(request.reservation, expectedPixels(video.format(), stream, request))) {
        return *failure;
    }
    Picture picture;
    picture.animated = true;
    picture.timedByStream = true;
    picture.resampled = request.clip.resize.isRequested();
    picture.animation.loopCount = 0;
    ClipScan scan(video, request, picture);
    Outcome<ClipPlan> plan = scan.read();
    if (!plan.ok()) return plan.failure();
    // Raw frames (y4m) have nothing after the last: more bytes there are a
    // frame cut short, which the demuxer passes over as the end.
    if (stream.codecpar->codec_id == AV_CODEC_ID_RAWVIDEO &&
        video.inputLength() > video.endOfLastPacket() && !request.clip.part.end &&
        !request.clip.part.duration) {
        return badInput({}, "not a readable video: the stream ends within a frame");
    }
    const AVCodecDescriptor* codec = ffmpeg().avcodec_descriptor_get(stream.codecpar->codec_id);
    plan.value().lossyCodec = codec && (codec->props & AV_CODEC_PROP_LOSSY) != 0;
    opened.value().reset();
    picture.framesStandAlone = plan.value().standAlone;
    picture.animation.displaySize = plan.value().screen;
    // Frames kept as converted need no second decoding.
    const std::shared_ptr<FrameSpool> kept = scan.keptFrames();
    picture.clip = std::make_shared<ClipFrames>(
        ClipOrigin{path, kept ? nullptr : spool, kept, scan.start()}, std::move(plan.value()),
        request.clip.resize, request.maxPixels);
    // One frame (a still image FFmpeg reads, such as BMP, TIFF or WebP) is
    // exported as a still picture.
    if (picture.clip->frameCount() == 1 && !request.clip.part.selectsPart()) {
        Outcome<std::vector<host::AnimationFrame>> frames = picture.clip->decodeAll();
        if (!frames.ok()) return frames.failure();
        picture.animation.frames = std::move(frames.value());
        picture.clip.reset();
        picture.animated = false;
        picture.timedByStream = false;
        picture.animation.frames.front().waitTime = 0;
    }
    return picture;
}

}  // namespace cli
