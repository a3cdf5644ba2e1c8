/*
 * Opens a container through FFmpeg, picks its best video stream and hands out its decoded frames
 * one at a time. An open call builds the byte source, then start sets up demuxer and decoder;
 * after that come an optional seekTo and repeated calls of decode, which pulls packets in through
 * sendPacket whenever the decoder runs dry. Bytes come from FFmpeg's own file reading or through
 * the callback in Input. That callback can return only an error number, so the real cause is left
 * in Input's failure, which start, sendPacket and notAVideo consult.
 */
#include "VideoStream.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Cancellation.hpp"
#include "FfmpegLibraries.hpp"

namespace cli {

namespace {

constexpr std::size_t kPipeBufferBytes = 64 * 1024;
// Decoding threads: frames or slices side by side. A few keep a clip's
// decoding ahead of the optimiser; more would only map stacks.
constexpr int kDecodingThreads = 4;

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

Failure cancelled() {
    return Failure{cancellationExitStatus(), {}, "cancelled while reading, nothing written"};
}

Failure outOfMemory() {
    return badInput({}, "not enough memory to read the video");
}

// FFmpeg polls this while it blocks on input; a nonzero answer makes it give up, so a cancelled
// run does not hang in a read.
int interrupted(void*) {
    return cancellationRequested() ? 1 : 0;
}

// An alpha channel kept by the container beside VP8 or VP9 is read by
// libvpx only.
const AVCodec* decoderFor(const AVStream& stream) {
    const AVDictionaryEntry* alpha =
        ffmpeg().av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    if (alpha != nullptr && std::strcmp(alpha->value, "1") == 0) {
        const char* name = stream.codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                           : stream.codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                          : nullptr;
        if (name != nullptr) {
            if (const AVCodec* codec = ffmpeg().avcodec_find_decoder_by_name(name)) return codec;
        }
    }
    // Also reached when the loaded FFmpeg has no libvpx decoder: the clip is then still decoded,
    // by the codec's default decoder.
    return ffmpeg().avcodec_find_decoder(stream.codecpar->codec_id);
}

}  // namespace

// Where FFmpeg reads a pipe's bytes: from the pipe, first those read to
// recognise it, then the rest as it comes, a buffer at a time, each copied
// to the spool when there is one; or again from the spool.
struct VideoStream::Input {
    InputFile* pipe = nullptr;
    SpoolFile* spoolWritten = nullptr;
    const SpoolFile* spoolRead = nullptr;
    // First byte of the pipe's held bytes that FFmpeg has not had yet.
    std::size_t offset = 0;
    // Bytes handed to FFmpeg so far. It doubles as the read position in the spool and as the
    // length inputLength reports for such a source.
    std::int64_t delivered = 0;
    std::optional<Failure> failure;
    AVIOContext* io = nullptr;

    // The buffer is taken from the context, not remembered from makeContext, because FFmpeg may
    // have swapped it for another while probing.
    ~Input() {
        if (io != nullptr) {
            ffmpeg().av_freep(&io->buffer);
            ffmpeg().avio_context_free(&io);
        }
    }

    int readPipe(std::uint8_t* buffer, int size) {
        std::vector<std::uint8_t>& bytes = pipe->bytes();
        // The held bytes are replaced only once all are delivered, so those read to recognise the
        // format go out first. With 4096 held and room for 65536, the first call returns 4096 and
        // the next one reads the pipe.
        if (offset == bytes.size()) {
            bytes.clear();
            offset = 0;
            if (auto readFailure = pipe->readAtLeast(1)) {
                failure = std::move(readFailure);
                return AVERROR_EXIT;
            }
            if (bytes.empty()) return AVERROR_EOF;
        }
        const std::size_t count = std::min(static_cast<std::size_t>(size), bytes.size() - offset);
        // Exactly the count delivered is appended, before offset moves on, so the spool repeats
        // the stream byte for byte without gaps or doubles.
        if (spoolWritten != nullptr && !spoolWritten->append(bytes.data() + offset, count)) {
            failure = Failure{
                kExitFailure,
                {},
                std::string("cannot keep the stream in a temporary file: ") + std::strerror(errno)};
            return AVERROR_EXIT;
        }
        std::memcpy(buffer, bytes.data() + offset, count);
        offset += count;
        return static_cast<int>(count);
    }

    int readSpool(std::uint8_t* buffer, int size) {
        if (cancellationRequested()) return AVERROR_EXIT;
        const std::uint64_t left = spoolRead->size() - std::uint64_t(delivered);
        if (left == 0) return AVERROR_EOF;
        // The minimum is taken in 64 bits so that a large remainder is not cut. A spool of 100000
        // bytes read by 65536 gives 65536, then 34464, then the end.
        const std::size_t count = std::size_t(std::min<std::uint64_t>(std::uint64_t(size), left));
        if (!spoolRead->readAt(std::uint64_t(delivered), buffer, count)) {
            failure = Failure{kExitFailure, {}, "the temporary copy of the stream cannot be read"};
            return AVERROR_EXIT;
        }
        return static_cast<int>(count);
    }

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto& input = *static_cast<Input*>(opaque);
        const int count = input.spoolRead != nullptr ? input.readSpool(buffer, size)
                                                     : input.readPipe(buffer, size);
        // Advanced only after the read, since readSpool uses the old value as its position. Errors
        // and the end are negative and leave it alone.
        if (count > 0) input.delivered += count;
        return count;
    }

    bool makeContext() {
        auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(kPipeBufferBytes));
        if (buffer == nullptr) return false;
        // The context keeps this pointer, so an Input must stay at its address; VideoStream holds
        // it by unique_ptr. No seek callback is given, which makes the source unseekable.
        io = ffmpeg().avio_alloc_context(buffer, kPipeBufferBytes, 0, this, &Input::read, nullptr,
                                         nullptr);
        // Without a context the destructor has nothing to free the buffer through, so it is freed
        // here.
        if (io == nullptr) ffmpeg().av_free(buffer);
        return io != nullptr;
    }
};

VideoStream::VideoStream(std::unique_ptr<Input> input) : input_(std::move(input)) {}

// The demuxer is closed before input_, a member, is destroyed after this body, because it reads
// through input_'s context. Both calls accept null, so a stream that failed halfway through start
// can be destroyed too.
VideoStream::~VideoStream() {
    ffmpeg().avcodec_free_context(&codec_);
    ffmpeg().avformat_close_input(&format_);
}

Outcome<std::unique_ptr<VideoStream>> VideoStream::open(InputFile& input, const std::string& path,
                                                        SpoolFile* spool) {
    auto source = std::make_unique<Input>();
    std::string url;
    if (input.isRegularFile()) {
        // "file:" keeps a name with a colon from being taken for a protocol.
        url = "file:" + path;
    } else {
        source->pipe = &input;
        source->spoolWritten = spool;
        if (!source->makeContext()) return outOfMemory();
    }
    std::unique_ptr<VideoStream> stream(new VideoStream(std::move(source)));
    if (auto failure = stream->start(url)) return *failure;
    return stream;
}

Outcome<std::unique_ptr<VideoStream>> VideoStream::open(const SpoolFile& spool) {
    auto source = std::make_unique<Input>();
    source->spoolRead = &spool;
    if (!source->makeContext()) return outOfMemory();
    std::unique_ptr<VideoStream> stream(new VideoStream(std::move(source)));
    if (auto failure = stream->start("")) return *failure;
    return stream;
}

// The most specific cause wins: a failure kept by the read callback, then a cancellation, and only
// then FFmpeg's own error code.
Failure VideoStream::notAVideo(const std::string& what, int code) const {
    if (input_->failure) return *input_->failure;
    if (cancellationRequested()) return cancelled();
    return badInput({}, "not a readable video: " + what + " (" + libraryError(code) + ")");
}

std::optional<Failure> VideoStream::start(const std::string& url) {
    ffmpeg().av_log_set_level(AV_LOG_QUIET);
    format_ = ffmpeg().avformat_alloc_context();
    if (format_ == nullptr) return outOfMemory();
    // Set before opening, since opening and probing may already block.
    format_->interrupt_callback = AVIOInterruptCB{&interrupted, nullptr};
    if (input_->io != nullptr) {
        format_->pb = input_->io;
        // Tells FFmpeg that the I/O context is not its own, so closing the demuxer leaves it for
        // Input to free.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // A context that fails to open is freed by FFmpeg.
    const int openStatus = ffmpeg().avformat_open_input(&format_, url.c_str(), nullptr, nullptr);
    if (openStatus < 0) return notAVideo("the container cannot be opened", openStatus);
    const int infoStatus = ffmpeg().avformat_find_stream_info(format_, nullptr);
    if (infoStatus < 0) return notAVideo("its streams cannot be read", infoStatus);
    // Probing can succeed on what it got before the read callback failed, so a good status alone
    // is not enough.
    if (input_->failure) return input_->failure;
    const int index = ffmpeg().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return badInput({}, "the file holds no video stream");
    stream_ = format_->streams[index];
    const AVCodec* decoder = decoderFor(*stream_);
    if (decoder == nullptr) {
        return badInput({}, std::string("no decoder for its video (") +
                                ffmpeg().avcodec_get_name(stream_->codecpar->codec_id) + ")");
    }
    codec_ = ffmpeg().avcodec_alloc_context3(decoder);
    if (codec_ == nullptr) return badInput({}, "not enough memory to decode the video");
    ffmpeg().avcodec_parameters_to_context(codec_, stream_->codecpar);
    // Lets the decoder interpret packet times in the stream's own units.
    codec_->pkt_timebase = stream_->time_base;
    // Decoders give the same pixels for any number of threads.
    codec_->thread_count = kDecodingThreads;
    const int codecStatus = ffmpeg().avcodec_open2(codec_, decoder, nullptr);
    if (codecStatus < 0) return notAVideo("its decoder cannot start", codecStatus);
    return std::nullopt;
}

bool VideoStream::seekable() const {
    return format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
}

// Does nothing for a start of 0 or an unseekable source; decoding then runs from the beginning,
// and the caller must pass over the earlier frames.
void VideoStream::seekTo(double start) {
    if (start <= 0 || !seekable()) return;
    const std::int64_t origin = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    // Seconds become ticks counted from the stream's first timestamp: with a time base of 1/512, a
    // start_time of 512 and a start of 2 s, the target is 512 + 1024 = 1536.
    const std::int64_t target =
        origin + static_cast<std::int64_t>(start / av_q2d(stream_->time_base));
    // Seeking backward lands on a keyframe at or before the target, so frames earlier than start
    // may still come out. The flush drops what the decoder held from the old position.
    if (ffmpeg().av_seek_frame(format_, stream_->index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        ffmpeg().avcodec_flush_buffers(codec_);
    }
}

// Feeds the decoder one packet of the chosen stream, skipping those of others. True means a packet
// was sent, false that the container has ended.
Outcome<bool> VideoStream::sendPacket() {
    AVPacket* packet = ffmpeg().av_packet_alloc();
    if (packet == nullptr) return badInput({}, "not enough memory to decode the video");
    for (;;) {
        const int status = ffmpeg().av_read_frame(format_, packet);
        if (status == AVERROR_EOF) break;
        if (status < 0) {
            ffmpeg().av_packet_free(&packet);
            return notAVideo("the container cannot be read", status);
        }
        if (packet->stream_index != stream_->index) {
            ffmpeg().av_packet_unref(packet);
            continue;
        }
        // The position is negative when the demuxer does not know it; the last known end is then
        // kept. A packet of 500 bytes at 1000 gives 1500.
        if (packet->pos >= 0) endOfLastPacket_ = packet->pos + packet->size;
        const int sent = ffmpeg().avcodec_send_packet(codec_, packet);
        // The decoder holds its own reference to the data, so the packet can go before the result
        // is looked at.
        ffmpeg().av_packet_free(&packet);
        if (sent < 0) return notAVideo("a frame cannot be decoded", sent);
        return true;
    }
    ffmpeg().av_packet_free(&packet);
    // FFmpeg may report a failed read as a plain end, which would pass a truncated clip off as
    // complete.
    if (input_->failure) return *input_->failure;
    return false;
}

// Gives true with the frame filled, or false once no frame is left. The decoder is asked first and
// fed only when it wants more, as one packet may yield several frames or none.
Outcome<bool> VideoStream::decode(AVFrame& frame) {
    ffmpeg().av_frame_unref(&frame);
    if (cancellationRequested()) return cancelled();
    for (;;) {
        const int status = ffmpeg().avcodec_receive_frame(codec_, &frame);
        if (status == AVERROR_EOF) return false;
        if (status == 0) {
            if ((frame.flags & AV_FRAME_FLAG_CORRUPT) != 0) {
                ffmpeg().av_frame_unref(&frame);
                return badInput({}, "not a readable video: a frame is damaged or cut short");
            }
            return true;
        }
        if (status != AVERROR(EAGAIN)) return notAVideo("a frame cannot be decoded", status);
        // Once drained there is nothing more to send, so a decoder still asking for input ends the
        // clip instead of looping.
        if (drained_) return false;
        Outcome<bool> sent = sendPacket();
        if (!sent.ok()) return sent.failure();
        if (!sent.value()) {
            // The last frames the decoder holds back come out once it is
            // told that no packet follows.
            ffmpeg().avcodec_send_packet(codec_, nullptr);
            drained_ = true;
        }
    }
}

// For a pipe or spool this is what has been read so far, so it equals the full length only after
// reading to the end.
std::int64_t VideoStream::inputLength() {
    if (input_->io != nullptr) return input_->delivered;
    return ffmpeg().avio_size(format_->pb);
}

}  // namespace cli
