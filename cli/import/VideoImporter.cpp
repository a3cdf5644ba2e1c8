#include "VideoImporter.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Cancellation.hpp"
#include "FrameResampling.hpp"
#include "MaskBits.hpp"
#include "VideoTimeline.hpp"

namespace cli {

namespace {

// FFmpeg's own verdict of "this is the format" rather than a guess from a
// few bytes that any file might hold.
constexpr int kConfidentProbeScore = AVPROBE_SCORE_MAX / 4;
constexpr std::size_t kPipeBufferBytes = 64 * 1024;
constexpr std::uint8_t kTransparentBelow = 128;
constexpr std::size_t kRgbaChannels = 4;
constexpr std::size_t kRgbChannels = 3;
// Delays below 2 hundredths play at 10 in browsers: 50 frames a second is
// the fastest a GIF plays as written.
constexpr std::uint64_t kFastestPlayedRate = 50;
// Players take untagged video of this many rows or more as HD (BT.709).
constexpr int kHighDefinitionRows = 720;
// A frame without a known length or rate is shown this long, in seconds.
constexpr double kUnknownFrameLength = 0.1;
constexpr int kFixedPointOne = 1 << 16;
// FFmpeg's thread count that takes as many threads as there are cores.
constexpr int kAutomaticThreads = 0;

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct IoFreer {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Failure cancelled() {
    return Failure{cancellationExitStatus(), {}, "cancelled while reading, nothing written"};
}

Failure notAVideo(const std::string& what, int code) {
    if (cancellationRequested()) return cancelled();
    return badInput({}, "not a readable video: " + what + " (" + libraryError(code) + ")");
}

// Hands FFmpeg a pipe's bytes: first those read to recognise it, then the
// rest as it comes, a buffer at a time, so nothing of it is kept.
struct PipeReader {
    InputFile& input;
    std::size_t offset = 0;
    std::optional<Failure> failure;
    std::int64_t delivered = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto& reader = *static_cast<PipeReader*>(opaque);
        std::vector<std::uint8_t>& bytes = reader.input.bytes();
        if (reader.offset == bytes.size()) {
            bytes.clear();
            reader.offset = 0;
            if (auto failure = reader.input.readAtLeast(1)) {
                reader.failure = std::move(failure);
                return AVERROR_EXIT;
            }
            if (bytes.empty()) return AVERROR_EOF;
        }
        const std::size_t count =
            std::min(static_cast<std::size_t>(size), bytes.size() - reader.offset);
        std::memcpy(buffer, bytes.data() + reader.offset, count);
        reader.offset += count;
        reader.delivered += static_cast<std::int64_t>(count);
        return static_cast<int>(count);
    }
};

int interrupted(void*) {
    return cancellationRequested() ? 1 : 0;
}

double seconds(std::int64_t ticks, AVRational timeBase) {
    return static_cast<double>(ticks) * av_q2d(timeBase);
}

// An alpha channel kept by the container beside VP8 or VP9 is read by
// libvpx only.
const AVCodec* decoderFor(const AVStream& stream) {
    const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    if (alpha != nullptr && std::strcmp(alpha->value, "1") == 0) {
        const char* name = stream.codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                           : stream.codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                          : nullptr;
        if (name != nullptr) {
            if (const AVCodec* codec = avcodec_find_decoder_by_name(name)) return codec;
        }
    }
    return avcodec_find_decoder(stream.codecpar->codec_id);
}

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

bool isFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

// Converts decoded frames to RGB (RGBA when they carry alpha), keeping
// one scaler for as long as the frames' layout stays. The scaler converts
// bands of rows on threads of its own, each band from the whole frame, so
// the pixels are those of one thread.
class RgbConverter {
public:
    std::optional<host::MaskedBitmap> convert(const AVFrame& frame) {
        const auto format = static_cast<AVPixelFormat>(frame.format);
        const bool alpha = hasAlpha(format);
        if (!prepare(frame, format, alpha)) return std::nullopt;
        setColorMatrix(frame, format);
        const host::Size size{frame.width, frame.height};
        host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
        if (!alpha) {
            if (!scale(frame, bitmap.mutableRow(0), bitmap.stride())) return std::nullopt;
            return host::MaskedBitmap(std::move(bitmap), {});
        }
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * kRgbaChannels;
        rgba_.resize(rowBytes * static_cast<std::size_t>(frame.height));
        if (!scale(frame, rgba_.data(), rowBytes)) return std::nullopt;
        return splitAlpha(size, rowBytes, std::move(bitmap));
    }

private:
    // A scaler for the frame's layout: the one kept, or a new one.
    bool prepare(const AVFrame& frame, AVPixelFormat format, bool alpha) {
        if (scaler_ && frame.width == width_ && frame.height == height_ && format == format_) {
            return true;
        }
        scaler_.reset(sws_alloc_context());
        if (!scaler_) return false;
        SwsContext* scaler = scaler_.get();
        av_opt_set_int(scaler, "srcw", frame.width, 0);
        av_opt_set_int(scaler, "srch", frame.height, 0);
        av_opt_set_int(scaler, "src_format", format, 0);
        av_opt_set_int(scaler, "dstw", frame.width, 0);
        av_opt_set_int(scaler, "dsth", frame.height, 0);
        av_opt_set_int(scaler, "dst_format", alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, 0);
        av_opt_set_int(scaler, "sws_flags",
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, 0);
        av_opt_set_int(scaler, "threads", kAutomaticThreads, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            scaler_.reset();
            return false;
        }
        width_ = frame.width;
        height_ = frame.height;
        format_ = format;
        alpha_ = alpha;
        return true;
    }

    // Converts the frame into rows of stride bytes from target.
    bool scale(const AVFrame& frame, std::uint8_t* target, std::size_t stride) {
        const std::unique_ptr<AVFrame, FrameFreer> out(av_frame_alloc());
        if (!out) return false;
        out->width = frame.width;
        out->height = frame.height;
        out->format = alpha_ ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
        // The scaler writes into the caller's rows, which it does not own.
        out->buf[0] = av_buffer_create(
            target, stride * static_cast<std::size_t>(frame.height), [](void*, std::uint8_t*) {},
            nullptr, 0);
        if (out->buf[0] == nullptr) return false;
        out->data[0] = target;
        out->linesize[0] = static_cast<int>(stride);
        return sws_scale_frame(scaler_.get(), out.get(), &frame) >= 0;
    }

private:
    void setColorMatrix(const AVFrame& frame, AVPixelFormat format) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0) return;
        int space = frame.colorspace;
        if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB ||
            space == AVCOL_SPC_RESERVED) {
            space = frame.height >= kHighDefinitionRows ? SWS_CS_ITU709 : SWS_CS_ITU601;
        }
        const int fullRange =
            frame.color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(format) ? 1 : 0;
        sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(space), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, kFixedPointOne,
                                 kFixedPointOne);
    }

    host::MaskedBitmap splitAlpha(host::Size size, std::size_t rowBytes, host::HostBitmap bitmap) {
        host::HostBitmap mask;
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* source = rgba_.data() + rowBytes * static_cast<std::size_t>(y);
            std::uint8_t* target = bitmap.mutableRow(y);
            for (std::int32_t x = 0; x < size.width; ++x, source += kRgbaChannels) {
                std::memcpy(target + kRgbChannels * static_cast<std::size_t>(x), source,
                            kRgbChannels);
                if (source[kRgbChannels] >= kTransparentBelow) continue;
                if (mask.isEmpty()) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
                host::setMaskBit(mask.mutableRow(y), x);
            }
        }
        return host::MaskedBitmap(std::move(bitmap), std::move(mask));
    }

    std::unique_ptr<SwsContext, ScalerFreer> scaler_;
    int width_ = 0;
    int height_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    bool alpha_ = false;
    std::vector<std::uint8_t> rgba_;
};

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

// Reads one stream's frames into the picture, frame by frame through the
// timeline.
class ClipReader {
public:
    ClipReader(AVFormatContext& format, AVStream& stream, AVCodecContext& codec,
               const VideoRequest& request, Picture& picture)
        : format_(format),
          stream_(stream),
          codec_(codec),
          request_(request),
          picture_(picture),
          start_(request.clip.part.start.value_or(0.0)),
          rate_(playedRate(request, streamRate(), picture)),
          timeline_(start_, clipEnd(request.clip.part), rate_) {
        if (request.framesDecoded != nullptr) request.framesDecoded->expected = expectedFrames();
    }

    std::optional<Failure> read() {
        const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        if (!packet || !frame) return badInput({}, "not enough memory to decode the video");
        seekToStart();
        while (!finished_) {
            const int status = av_read_frame(&format_, packet.get());
            if (status == AVERROR_EOF) break;
            if (status < 0) return notAVideo("the container cannot be read", status);
            if (packet->stream_index == stream_.index) {
                if (packet->pos >= 0) endOfLastPacket_ = packet->pos + packet->size;
                const int sent = avcodec_send_packet(&codec_, packet.get());
                av_packet_unref(packet.get());
                if (sent < 0) return notAVideo("a frame cannot be decoded", sent);
                if (auto failure = receiveFrames(*frame)) return failure;
            } else {
                av_packet_unref(packet.get());
            }
        }
        if (!finished_) {
            avcodec_send_packet(&codec_, nullptr);
            if (auto failure = receiveFrames(*frame)) return failure;
        }
        return finish();
    }

    // Where the last packet of the stream ended in the input.
    std::int64_t endOfLastPacket() const { return endOfLastPacket_; }

private:
    static std::optional<double> clipEnd(const ClipSelection& clip) {
        if (clip.end) return clip.end;
        if (clip.duration) return clip.start.value_or(0.0) + *clip.duration;
        return std::nullopt;
    }

    AVRational streamRate() const { return av_guess_frame_rate(&format_, &stream_, nullptr); }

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

    // A regular file goes straight to the key frame before --start; the
    // frames between it and the start are decoded and passed by.
    void seekToStart() {
        if (start_ <= 0 || format_.pb == nullptr ||
            (format_.pb->seekable & AVIO_SEEKABLE_NORMAL) == 0) {
            return;
        }
        const std::int64_t target =
            origin() + static_cast<std::int64_t>(start_ / av_q2d(stream_.time_base));
        if (av_seek_frame(&format_, stream_.index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(&codec_);
        }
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

    std::optional<Failure> receiveFrames(AVFrame& frame) {
        while (!finished_) {
            const int status = avcodec_receive_frame(&codec_, &frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return std::nullopt;
            if (status < 0) return notAVideo("a frame cannot be decoded", status);
            if ((frame.flags & AV_FRAME_FLAG_CORRUPT) != 0) {
                av_frame_unref(&frame);
                return badInput({}, "not a readable video: a frame is damaged or cut short");
            }
            std::optional<Failure> failure = place(frame);
            av_frame_unref(&frame);
            if (failure) return failure;
            if (cancellationRequested()) return cancelled();
        }
        return std::nullopt;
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
        std::optional<host::MaskedBitmap> bitmap = converter_.convert(frame);
        if (!bitmap) {
            return badInput({}, "not a readable video: its pixel format cannot be converted");
        }
        if (request_.clip.resize.isRequested()) {
            if (auto failure = resampleFrame(*bitmap)) return failure;
        }
        const host::Size size = bitmap->sizePixels();
        const std::uint64_t pixels = std::uint64_t(size.width) * std::uint64_t(size.height);
        if (!bitmap->mask().isEmpty()) picture_.framesStandAlone = true;
        std::vector<host::AnimationFrame>& frames = picture_.animation.frames;
        if (step.placement == VideoTimeline::Placement::Replaces && !frames.empty()) {
            pixelsKept_ -= std::uint64_t(frames.back().bitmap.bitmap().sizePixels().width) *
                           std::uint64_t(frames.back().bitmap.bitmap().sizePixels().height);
            frames.back().bitmap = std::move(*bitmap);
        } else {
            if (step.previousDelay && !frames.empty()) frames.back().waitTime = *step.previousDelay;
            if (frames.size() == host::kMaxAnimationFrames) {
                return badInput({},
                                "too long for GIF: more than 65535 frames; export a part of "
                                "the clip (--start, --duration) or fewer frames (--fps)");
            }
            host::AnimationFrame kept;
            kept.bitmap = std::move(*bitmap);
            frames.push_back(std::move(kept));
            if (request_.framesDecoded != nullptr) request_.framesDecoded->decoded = frames.size();
        }
        pixelsKept_ += pixels;
        host::Size& screen = picture_.animation.displaySize;
        screen.width = std::max(screen.width, size.width);
        screen.height = std::max(screen.height, size.height);
        if (pixelsKept_ > request_.maxPixels) {
            return badInput({}, "the clip's frames exceed the pixel budget of " +
                                    std::to_string(request_.maxPixels) +
                                    " pixels (--max-pixels); export a part of it (--start, "
                                    "--duration), fewer frames (--fps) or smaller ones (--scale)");
        }
        return std::nullopt;
    }

    // Each frame covers the clip's whole picture, so resampling it alone is
    // resampling the clip.
    std::optional<Failure> resampleFrame(host::MaskedBitmap& bitmap) const {
        host::HostAnimation single;
        single.displaySize = bitmap.sizePixels();
        host::AnimationFrame frame;
        frame.bitmap = std::move(bitmap);
        single.frames.push_back(std::move(frame));
        std::vector<bool> startsScene{true};
        if (auto failure =
                resampleAnimation(single, startsScene, request_.clip.resize, request_.maxPixels)) {
            return failure;
        }
        bitmap = std::move(single.frames.front().bitmap);
        return std::nullopt;
    }

    std::optional<Failure> finish() {
        std::vector<host::AnimationFrame>& frames = picture_.animation.frames;
        if (frames.empty()) {
            if (request_.clip.part.start) {
                return badInput({}, "the clip has no frame from " + timeText(start_) + " on");
            }
            return badInput({}, "the video has no frames");
        }
        const VideoTimeline::Ending ending = timeline_.finish(*lastTime_ + lastLength_);
        if (ending.dropsLast) frames.pop_back();
        frames.back().waitTime = ending.delay;
        return std::nullopt;
    }

    AVFormatContext& format_;
    AVStream& stream_;
    AVCodecContext& codec_;
    const VideoRequest& request_;
    Picture& picture_;
    double start_;
    std::optional<animation::FrameRate> rate_;
    VideoTimeline timeline_;
    RgbConverter converter_;
    std::optional<double> lastTime_;
    double lastLength_ = 0.0;
    std::uint64_t pixelsKept_ = 0;
    std::int64_t endOfLastPacket_ = 0;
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
    return av_probe_input_format3(&probe, 1, &score) != nullptr && score > kConfidentProbeScore;
}

Outcome<Picture> importVideo(InputFile& input, const std::string& path,
                             const VideoRequest& request) {
    if (auto failure = checkSelection(request.clip.part)) return *failure;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) return badInput({}, "not enough memory to read the video");
    opened->interrupt_callback = AVIOInterruptCB{&interrupted, nullptr};
    PipeReader pipe{input, 0, std::nullopt};
    std::unique_ptr<AVIOContext, IoFreer> io;
    std::string url;
    if (input.isRegularFile()) {
        // "file:" keeps a name with a colon from being taken for a protocol.
        url = "file:" + path;
    } else {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kPipeBufferBytes));
        io.reset(buffer == nullptr ? nullptr
                                   : avio_alloc_context(buffer, kPipeBufferBytes, 0, &pipe,
                                                        &PipeReader::read, nullptr, nullptr));
        if (!io) {
            av_free(buffer);
            avformat_free_context(opened);
            return badInput({}, "not enough memory to read the video");
        }
        opened->pb = io.get();
        opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const int openStatus = avformat_open_input(&opened, url.c_str(), nullptr, nullptr);
    if (pipe.failure) return *pipe.failure;
    if (openStatus < 0) return notAVideo("the container cannot be opened", openStatus);
    const std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    const int infoStatus = avformat_find_stream_info(format.get(), nullptr);
    if (pipe.failure) return *pipe.failure;
    if (infoStatus < 0) return notAVideo("its streams cannot be read", infoStatus);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return badInput({}, "the file holds no video stream");
    AVStream& stream = *format->streams[index];
    const AVCodec* decoder = decoderFor(stream);
    if (decoder == nullptr) {
        return badInput({}, std::string("no decoder for its video (") +
                                avcodec_get_name(stream.codecpar->codec_id) + ")");
    }
    const std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec) return badInput({}, "not enough memory to decode the video");
    avcodec_parameters_to_context(codec.get(), stream.codecpar);
    codec->pkt_timebase = stream.time_base;
    // As many decoding threads as the decoder finds cores for (frames or
    // slices side by side): decoders give the same pixels for any number.
    codec->thread_count = kAutomaticThreads;
    const int codecStatus = avcodec_open2(codec.get(), decoder, nullptr);
    if (codecStatus < 0) return notAVideo("its decoder cannot start", codecStatus);
    if (auto refused = pixelBudgetExceeded(std::uint64_t(std::max(0, stream.codecpar->width)),
                                           std::uint64_t(std::max(0, stream.codecpar->height)),
                                           request.maxPixels)) {
        return badInput({}, *refused);
    }
    if (auto failure =
            reservePixels(request.reservation, expectedPixels(*format, stream, request))) {
        return *failure;
    }
    Picture picture;
    picture.animated = true;
    picture.timedByStream = true;
    picture.resampled = request.clip.resize.isRequested();
    picture.animation.loopCount = 0;
    ClipReader reader(*format, stream, *codec, request, picture);
    std::optional<Failure> failure = reader.read();
    if (pipe.failure) return *pipe.failure;
    if (failure) return *failure;
    // Raw frames (y4m) have nothing after the last: more bytes there are a
    // frame cut short, which the demuxer passes over as the end.
    const std::int64_t inputLength = io ? pipe.delivered : avio_size(format->pb);
    if (stream.codecpar->codec_id == AV_CODEC_ID_RAWVIDEO &&
        inputLength > reader.endOfLastPacket() && !request.clip.part.end &&
        !request.clip.part.duration) {
        return badInput({}, "not a readable video: the stream ends within a frame");
    }
    // One frame (a still image FFmpeg reads, such as BMP, TIFF or WebP) is
    // exported as a still picture.
    if (picture.animation.frames.size() == 1 && !request.clip.part.selectsPart()) {
        picture.animated = false;
        picture.timedByStream = false;
        picture.animation.frames.front().waitTime = 0;
    }
    return picture;
}

}  // namespace cli
