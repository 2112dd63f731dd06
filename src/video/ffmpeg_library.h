// The FFmpeg functions the video player calls, from libraries opened on
// first use instead of linked into the engine. Debian's FFmpeg brings about
// a hundred further shared libraries (every codec, TLS, XML, D-Bus); linked,
// they cost every start of the engine, video or not, about 100 ms of
// loading and relocation before the first frame.
//
//   const SFfmpeg* ff = ffmpeg(&why);   // null, and why, when not loadable
//   ff->av_frame_alloc();
//
// Loading happens once per process (thread-safe); a failed load is not
// retried. The libraries are the ones the engine was built against, by
// their major versions.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velkora {

// X(library, function) for every function used, library being one of
// avutil, avcodec, avformat, swresample, swscale.
#define VELKORA_FFMPEG_FUNCTIONS(X)                                                                        \
  X(avutil, av_channel_layout_default)                                                                   \
  X(avutil, av_frame_alloc)                                                                              \
  X(avutil, av_frame_free)                                                                               \
  X(avutil, av_frame_move_ref)                                                                           \
  X(avutil, av_frame_unref)                                                                              \
  X(avutil, av_free)                                                                                     \
  X(avutil, av_freep)                                                                                    \
  X(avutil, av_malloc)                                                                                   \
  X(avutil, av_rescale)                                                                                  \
  X(avutil, av_rescale_q)                                                                                \
  X(avcodec, av_packet_alloc)                                                                            \
  X(avcodec, av_packet_free)                                                                             \
  X(avcodec, av_packet_move_ref)                                                                         \
  X(avcodec, av_packet_unref)                                                                            \
  X(avcodec, avcodec_alloc_context3)                                                                     \
  X(avcodec, avcodec_find_decoder)                                                                       \
  X(avcodec, avcodec_free_context)                                                                       \
  X(avcodec, avcodec_open2)                                                                              \
  X(avcodec, avcodec_parameters_to_context)                                                              \
  X(avcodec, avcodec_receive_frame)                                                                      \
  X(avcodec, avcodec_send_packet)                                                                        \
  X(avformat, av_find_best_stream)                                                                       \
  X(avformat, av_guess_frame_rate)                                                                       \
  X(avformat, av_read_frame)                                                                             \
  X(avformat, avformat_alloc_context)                                                                    \
  X(avformat, avformat_close_input)                                                                      \
  X(avformat, avformat_find_stream_info)                                                                 \
  X(avformat, avformat_open_input)                                                                       \
  X(avformat, avio_alloc_context)                                                                        \
  X(avformat, avio_context_free)                                                                         \
  X(swresample, swr_alloc_set_opts2)                                                                     \
  X(swresample, swr_convert)                                                                             \
  X(swresample, swr_free)                                                                                \
  X(swresample, swr_get_out_samples)                                                                     \
  X(swresample, swr_init)                                                                                \
  X(swscale, sws_freeContext)                                                                            \
  X(swscale, sws_getCachedContext)                                                                       \
  X(swscale, sws_scale)

struct SFfmpeg {
#define VELKORA_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  VELKORA_FFMPEG_FUNCTIONS(VELKORA_FFMPEG_POINTER)
#undef VELKORA_FFMPEG_POINTER
};

// Loads the libraries on the first call. Null when a library or function is
// missing; *why then says which (the same text on every later call).
const SFfmpeg* ffmpeg(std::string* why = nullptr);
// The functions if an earlier ffmpeg() call loaded them, else null; never
// loads (for releasing what can only exist after a load).
const SFfmpeg* loadedFfmpeg();

}  // namespace velkora
