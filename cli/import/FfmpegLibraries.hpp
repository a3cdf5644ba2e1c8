#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace cli {

// The FFmpeg functions video input calls, with the library each comes from.
// libavformat's handle also finds libavcodec's and libavutil's, which it
// depends on.
#define GIFEXPORT_FFMPEG_FUNCTIONS(X)          \
    X(avformat, av_buffer_create)              \
    X(avformat, av_dict_get)                   \
    X(avformat, av_frame_alloc)                \
    X(avformat, av_frame_free)                 \
    X(avformat, av_frame_unref)                \
    X(avformat, av_free)                       \
    X(avformat, av_freep)                      \
    X(avformat, av_log_set_level)              \
    X(avformat, av_malloc)                     \
    X(avformat, av_opt_set_int)                \
    X(avformat, av_pix_fmt_desc_get)           \
    X(avformat, av_strerror)                   \
    X(avformat, av_find_best_stream)           \
    X(avformat, av_guess_frame_rate)           \
    X(avformat, av_probe_input_format3)        \
    X(avformat, av_read_frame)                 \
    X(avformat, av_seek_frame)                 \
    X(avformat, avformat_alloc_context)        \
    X(avformat, avformat_close_input)          \
    X(avformat, avformat_find_stream_info)     \
    X(avformat, avformat_open_input)           \
    X(avformat, avio_alloc_context)            \
    X(avformat, avio_context_free)             \
    X(avformat, avio_size)                     \
    X(avformat, av_packet_alloc)               \
    X(avformat, av_packet_free)                \
    X(avformat, av_packet_unref)               \
    X(avformat, avcodec_alloc_context3)        \
    X(avformat, avcodec_descriptor_get)        \
    X(avformat, avcodec_find_decoder)          \
    X(avformat, avcodec_find_decoder_by_name)  \
    X(avformat, avcodec_flush_buffers)         \
    X(avformat, avcodec_free_context)          \
    X(avformat, avcodec_get_name)              \
    X(avformat, avcodec_open2)                 \
    X(avformat, avcodec_parameters_to_context) \
    X(avformat, avcodec_receive_frame)         \
    X(avformat, avcodec_send_packet)           \
    X(swscale, sws_alloc_context)              \
    X(swscale, sws_freeContext)                \
    X(swscale, sws_getCoefficients)            \
    X(swscale, sws_init_context)               \
    X(swscale, sws_scale_frame)                \
    X(swscale, sws_setColorspaceDetails)

// FFmpeg's libraries, loaded the first time a video is looked at. Linked
// into the program, their hundred-odd dependencies (codecs, TLS, network
// protocols) cost every run some 50 ms before main, stills included; loaded
// here, only a run that reads a clip pays it.
struct FfmpegLibraries {
// A declarator cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define GIFEXPORT_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    GIFEXPORT_FFMPEG_FUNCTIONS(GIFEXPORT_FFMPEG_POINTER)
#undef GIFEXPORT_FFMPEG_POINTER
};

// Loads the libraries once (any thread may ask first). Null, with the reason
// in `ffmpegLoadFailure()`, when they or a function are missing.
const FfmpegLibraries* loadFfmpeg();
const std::string& ffmpegLoadFailure();

// The loaded libraries; only after `loadFfmpeg()` gave them.
const FfmpegLibraries& ffmpeg();

}  // namespace cli
