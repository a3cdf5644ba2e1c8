#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "InputFile.hpp"
#include "Outcome.hpp"
#include "SpoolFile.hpp"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;

namespace cli {

// The best video stream of a clip with its decoder open, its frames decoded
// one at a time in the order they are shown. Cancellation is watched while
// FFmpeg waits for input and between frames. Failures carry no subject.
class VideoStream {
public:
    // A regular file is read by FFmpeg by name; a pipe as it comes, the bytes
    // `input` already holds first, each byte also appended to `spool` when
    // given, so that the clip can be read again from there.
    static Outcome<std::unique_ptr<VideoStream>> open(InputFile& input, const std::string& path,
                                                      SpoolFile* spool);
    // The bytes a pipe gave, read from its spool as they came from the pipe.
    static Outcome<std::unique_ptr<VideoStream>> open(const SpoolFile& spool);

    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;
    ~VideoStream();

    AVFormatContext& format() { return *format_; }
    AVStream& stream() { return *stream_; }
    // Whether FFmpeg can seek in the input (a regular file).
    bool seekable() const;
    // Goes to the key frame at or before `start` seconds from the stream's
    // first timestamp, where the input can seek.
    void seekTo(double start);
    // The next frame (unreferenced first); false after the last.
    Outcome<bool> decode(AVFrame& frame);
    // Where the last packet of the stream ended in the input.
    std::int64_t endOfLastPacket() const { return endOfLastPacket_; }
    // The bytes the input holds (a pipe: those read so far).
    std::int64_t inputLength();

private:
    struct Input;

    explicit VideoStream(std::unique_ptr<Input> input);
    std::optional<Failure> start(const std::string& url);
    Failure notAVideo(const std::string& what, int code) const;
    // Sends the next packet of the stream to the decoder; false at the end.
    Outcome<bool> sendPacket();

    std::unique_ptr<Input> input_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    std::int64_t endOfLastPacket_ = 0;
    bool drained_ = false;
};

}  // namespace cli
